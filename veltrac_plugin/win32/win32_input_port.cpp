/*
 * Carries the InputPort calls over to Win32: records become INPUT structures for a single
 * SendInput call, and monitor handles pass through as opaque values. The object keeps no state
 * between calls. Brightness work has a fixed order: enumerate the display monitors, ask one for
 * its count, fetch that many physical handles, read or set the value, then destroy the handles.
 * Failed cursor and brightness calls come back as false or nullopt.
 */
#include "win32_input_port.h"

#include <windows.h>
// clang-format off
#include <physicalmonitorenumerationapi.h>
#include <highlevelmonitorconfigurationapi.h>
// clang-format on

namespace veltrac_plugin {
namespace {

// Fills the union member that the record's type selects; a record that is not Mouse is taken as a
// key. The flags are copied untranslated, so they must already hold the MOUSEEVENTF or KEYEVENTF
// bits Win32 expects.
INPUT toInput(const InputRecord& record) {
    INPUT input{};
    if (record.type == InputRecord::Type::Mouse) {
        input.type = INPUT_MOUSE;
        input.mi.dx = record.mouse.dx;
        input.mi.dy = record.mouse.dy;
        input.mi.mouseData = record.mouse.mouseData;
        input.mi.dwFlags = record.mouse.flags;
        input.mi.time = record.mouse.time;
        input.mi.dwExtraInfo = record.mouse.extraInfo;
    } else {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = record.key.vk;
        input.ki.wScan = record.key.scan;
        input.ki.dwFlags = record.key.flags;
        input.ki.time = record.key.time;
        input.ki.dwExtraInfo = record.key.extraInfo;
    }
    return input;
}

// data is the address of the std::function that enumDisplayMonitors was given. Returning FALSE
// ends the enumeration, so the caller's function stops it by returning false.
BOOL CALLBACK monitorProc(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    const auto& proc = *reinterpret_cast<const std::function<bool(DisplayMonitor)>*>(data);
    return proc(monitor) ? TRUE : FALSE;
}

}  // namespace

// The Screen values describe the primary monitor, the VirtualScreen values the box around all
// monitors. Left and top are negative when a monitor lies to the left of the primary one or above
// it.
int Win32InputPort::systemMetric(SystemMetric metric) {
    switch (metric) {
        case SystemMetric::ScreenWidth:
            return GetSystemMetrics(SM_CXSCREEN);
        case SystemMetric::ScreenHeight:
            return GetSystemMetrics(SM_CYSCREEN);
        case SystemMetric::VirtualScreenLeft:
            return GetSystemMetrics(SM_XVIRTUALSCREEN);
        case SystemMetric::VirtualScreenTop:
            return GetSystemMetrics(SM_YVIRTUALSCREEN);
        case SystemMetric::VirtualScreenWidth:
            return GetSystemMetrics(SM_CXVIRTUALSCREEN);
        case SystemMetric::VirtualScreenHeight:
            return GetSystemMetrics(SM_CYVIRTUALSCREEN);
    }
    return 0;
}

bool Win32InputPort::setCursorPos(int x, int y) {
    return SetCursorPos(x, y) != FALSE;
}

unsigned Win32InputPort::sendInput(std::span<const InputRecord> records) {
    std::vector<INPUT> inputs;
    inputs.reserve(records.size());
    for (const InputRecord& record : records) {
        inputs.push_back(toInput(record));
    }
    // One call for the whole batch keeps other input from falling between the records. The result
    // is the number of events inserted, so callers compare it with the number they sent.
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// milliseconds must not be negative: the cast would turn -1 into INFINITE.
void Win32InputPort::sleep(int milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

// The low byte of the result is the virtual key and the high byte the shift state; -1 means the
// layout has no key for the character.
int16_t Win32InputPort::vkKeyScan(char character) {
    return VkKeyScanA(character);
}

unsigned Win32InputPort::mapVirtualKey(unsigned vk) {
    return MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
}

int Win32InputPort::logicalPixelsPerInchX() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    // A DC from GetDC goes back through ReleaseDC, with the same null window it was asked for.
    ReleaseDC(nullptr, screen);
    return dpi;
}

void Win32InputPort::enumDisplayMonitors(const std::function<bool(DisplayMonitor)>& proc) {
    // The system calls monitorProc before this function returns, so the address of the caller's
    // function object stays valid for the whole enumeration.
    EnumDisplayMonitors(nullptr, nullptr, monitorProc, reinterpret_cast<LPARAM>(&proc));
}

std::optional<uint32_t> Win32InputPort::numberOfPhysicalMonitors(DisplayMonitor monitor) {
    DWORD count = 0;
    if (!GetNumberOfPhysicalMonitorsFromHMONITOR(static_cast<HMONITOR>(monitor), &count)) {
        return std::nullopt;
    }
    return count;
}

// count has to be the number reported by numberOfPhysicalMonitors for the same monitor. On success
// the caller holds the handles and must pass them to destroyPhysicalMonitors.
std::optional<std::vector<PhysicalMonitorHandle>> Win32InputPort::physicalMonitors(DisplayMonitor monitor,
                                                                                   uint32_t count) {
    std::vector<PHYSICAL_MONITOR> monitors(count);
    if (!GetPhysicalMonitorsFromHMONITOR(static_cast<HMONITOR>(monitor), count, monitors.data())) {
        return std::nullopt;
    }
    std::vector<PhysicalMonitorHandle> handles;
    for (const PHYSICAL_MONITOR& m : monitors) {
        handles.push_back(m.hPhysicalMonitor);
    }
    return handles;
}

std::optional<MonitorBrightness> Win32InputPort::monitorBrightness(PhysicalMonitorHandle monitor) {
    DWORD minimum = 0, current = 0, maximum = 0;
    if (!GetMonitorBrightness(static_cast<HANDLE>(monitor), &minimum, &current, &maximum)) {
        return std::nullopt;
    }
    // The monitor reports its own range, so current means something only against minimum and
    // maximum.
    return MonitorBrightness{minimum, current, maximum};
}

bool Win32InputPort::setMonitorBrightness(PhysicalMonitorHandle monitor, uint32_t value) {
    return SetMonitorBrightness(static_cast<HANDLE>(monitor), value) != FALSE;
}

void Win32InputPort::destroyPhysicalMonitors(const std::vector<PhysicalMonitorHandle>& monitors) {
    // The system call wants PHYSICAL_MONITOR entries, but only the handles were kept, so the array
    // is rebuilt around them and the descriptions stay empty.
    std::vector<PHYSICAL_MONITOR> array(monitors.size());
    for (size_t i = 0; i < monitors.size(); ++i) {
        array[i].hPhysicalMonitor = static_cast<HANDLE>(monitors[i]);
    }
    DestroyPhysicalMonitors(static_cast<DWORD>(array.size()), array.data());
}

}  // namespace veltrac_plugin
