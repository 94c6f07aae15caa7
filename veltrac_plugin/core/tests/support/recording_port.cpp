/*
 * Writes each cursor move, input send and sleep into a text log instead of carrying it out, and
 * answers screen, layout and monitor queries from fields that a test sets beforehand. Input
 * records are turned into short words, so a whole gesture can be compared as one line. Next to the
 * log it keeps the raw records, the keys still held and the total time slept, all guarded by one
 * mutex. Tests read these back through accessors that return copies.
 */
#include "recording_port.h"

#include <cstdio>
#include <cstring>

#include "veltrac/input_records.h"

namespace veltrac_plugin::testkit {
namespace {

// The width is a minimum padded with zeros; longer values are not cut. Eight digits are the most a
// 32-bit value needs, so the buffer has room.
std::string hex(unsigned value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", width, value);
    return buffer;
}

std::string describeMouse(const MouseRecord& m) {
    using namespace mouse_flags;
    // Wheel amounts are signed but stored unsigned. Without the cast -240 would print as
    // 4294967056.
    const auto data = static_cast<int32_t>(m.mouseData);
    // The whole flags value is compared, so an unexpected combination ends in the default branch
    // and shows up as hex instead of passing for a known event.
    switch (m.flags) {
        case kAbsoluteMove:
            return "abs(" + std::to_string(m.dx) + "," + std::to_string(m.dy) + ")";
        case kLeftDown:
            return "ldown";
        case kLeftUp:
            return "lup";
        case kRightDown:
            return "rdown";
        case kRightUp:
            return "rup";
        case kMiddleDown:
            return "mdown";
        case kMiddleUp:
            return "mup";
        case kWheel:
            return "wheel(" + std::to_string(data) + ")";
        case kHorizontalWheel:
            return "hwheel(" + std::to_string(data) + ")";
        default:
            return "mouse(" + hex(m.flags, 4) + ")";
    }
}

std::string describeKey(const KeyboardRecord& k) {
    const bool up = (k.flags & key_flags::kKeyUp) != 0;
    // A Unicode record carries its character in the scan field, so the virtual key is not printed.
    if (k.flags & key_flags::kUnicode) {
        return std::string(up ? "uni-" : "uni+") + hex(k.scan, 4);
    }
    std::string text = (up ? "-" : "+") + hex(k.vk, 2);
    // A scan code of 0 is left out, as in "+AFe".
    if (k.scan != 0) {
        text += "/" + hex(k.scan, 2);
    }
    if (k.flags & key_flags::kExtendedKey) {
        text += "e";
    }
    return text;
}

// Set-1 scan codes of the US keyboard for the keys the plugin sends.
unsigned usScanCode(unsigned vk) {
    static const std::map<unsigned, unsigned> table{
        {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x10, 0x2A}, {0x12, 0x38}, {0x14, 0x3A},
        {0x1B, 0x01}, {0x20, 0x39}, {0x21, 0x49}, {0x22, 0x51}, {0x23, 0x4F}, {0x24, 0x47},
        {0x25, 0x4B}, {0x26, 0x48}, {0x27, 0x4D}, {0x28, 0x50}, {0x2D, 0x52}, {0x2E, 0x53},
        {0x41, 0x1E}, {0x4E, 0x31}, {0x56, 0x2F}, {0x5B, 0x5B}, {0x70, 0x3B}, {0xA2, 0x1D},
    };
    const auto it = table.find(vk);
    // Keys outside the table get 0, which describeKey then leaves out: 48 prints as "+48".
    return it == table.end() ? 0 : it->second;
}

}  // namespace

// Answers in the form of the Windows VkKeyScan call: the virtual key in the low byte, 0x100 for
// Shift, 0x200 for Ctrl, and -1 when no key gives the character.
int16_t usLayoutKeyScan(char c) {
    static const char* const shiftedDigits = ")!@#$%^&*(";
    static const std::map<char, int16_t> punctuation{
        {';', 0xBA},  {':', 0x1BA}, {'=', 0xBB},  {'+', 0x1BB}, {',', 0xBC},   {'<', 0x1BC}, {'-', 0xBD},
        {'_', 0x1BD}, {'.', 0xBE},  {'>', 0x1BE}, {'/', 0xBF},  {'?', 0x1BF},  {'`', 0xC0},  {'~', 0x1C0},
        {'[', 0xDB},  {'{', 0x1DB}, {'\\', 0xDC}, {'|', 0x1DC}, {']', 0xDD},   {'}', 0x1DD}, {'\'', 0xDE},
        {'"', 0x1DE}, {' ', 0x20},  {'\t', 0x09}, {'\r', 0x0D}, {'\n', 0x20D}, {'\b', 0x08},
    };
    if (c >= 'a' && c <= 'z') {
        return static_cast<int16_t>(c - 'a' + 0x41);
    }
    if (c >= 'A' && c <= 'Z') {
        // 'H' becomes 0x148, that is Shift with key 48.
        return static_cast<int16_t>(0x100 | (c - 'A' + 0x41));
    }
    if (c >= '0' && c <= '9') {
        // The virtual keys of the digits equal their character codes.
        return static_cast<int16_t>(c);
    }
    // strchr also finds the terminating zero, so '\0' would otherwise pass for an eleventh shifted
    // digit.
    if (c != '\0') {
        if (const char* at = std::strchr(shiftedDigits, c)) {
            // The position in the string is the digit: '!' is at 1 and gives 0x131.
            return static_cast<int16_t>(0x100 | ('0' + (at - shiftedDigits)));
        }
    }
    const auto it = punctuation.find(c);
    return it == punctuation.end() ? int16_t{-1} : it->second;
}

std::string describe(const InputRecord& record) {
    return record.type == InputRecord::Type::Mouse ? describeMouse(record.mouse) : describeKey(record.key);
}

RecordingPort::RecordingPort() {
    metrics = {{SystemMetric::ScreenWidth, 1920},        {SystemMetric::ScreenHeight, 1080},
               {SystemMetric::VirtualScreenLeft, 0},     {SystemMetric::VirtualScreenTop, 0},
               {SystemMetric::VirtualScreenWidth, 1920}, {SystemMetric::VirtualScreenHeight, 1080}};
}

int RecordingPort::systemMetric(SystemMetric metric) {
    std::lock_guard lock(mutex_);
    // at throws for a metric that was removed, where [] would quietly add a 0.
    return metrics.at(metric);
}

bool RecordingPort::setCursorPos(int x, int y) {
    append("cursor(" + std::to_string(x) + "," + std::to_string(y) + ")");
    return true;
}

unsigned RecordingPort::sendInput(std::span<const InputRecord> records) {
    std::string entry = "send[";
    for (size_t i = 0; i < records.size(); ++i) {
        entry += (i ? " " : "") + describe(records[i]);
    }
    entry += "]";
    std::lock_guard lock(mutex_);
    // The log and sends_ take all records, including those refused below, so a test sees what was
    // attempted.
    log_.push_back(entry);
    sends_.emplace_back(records.begin(), records.end());
    const auto size = static_cast<unsigned>(records.size());
    // The limit applies anew to each call: with 2, a send of 6 records inserts 2 and a following
    // send of 2 inserts both.
    const unsigned inserted = insertAtMost ? std::min(*insertAtMost, size) : size;
    // Only inserted records change the held keys, so a key whose release was refused stays in the
    // set.
    for (const InputRecord& record : records.first(inserted)) {
        // Mouse and Unicode records name no virtual key to hold.
        if (record.type != InputRecord::Type::Keyboard || (record.key.flags & key_flags::kUnicode) != 0) {
            continue;
        }
        if (record.key.flags & key_flags::kKeyUp) {
            keysDown_.erase(record.key.vk);
        } else {
            keysDown_.insert(record.key.vk);
        }
    }
    return inserted;
}

void RecordingPort::sleep(int milliseconds) {
    // Nothing really waits. append takes the lock itself, so it runs before the lock below is
    // taken.
    append("sleep(" + std::to_string(milliseconds) + ")");
    std::lock_guard lock(mutex_);
    sleptMs_ += milliseconds;
}

int16_t RecordingPort::vkKeyScan(char character) {
    std::lock_guard lock(mutex_);
    // An override lets a test give single characters another layout; the rest follow the US one.
    const auto it = layoutOverride.find(character);
    return it != layoutOverride.end() ? it->second : usLayoutKeyScan(character);
}

unsigned RecordingPort::mapVirtualKey(unsigned vk) {
    return usScanCode(vk);
}

int RecordingPort::logicalPixelsPerInchX() {
    std::lock_guard lock(mutex_);
    return dpi;
}

void RecordingPort::enumDisplayMonitors(const std::function<bool(DisplayMonitor)>& proc) {
    for (auto& display : displays) {
        // The handle is the element's own address, so displays must not be resized while handles
        // are in use. A false from proc ends the enumeration.
        if (!proc(&display)) {
            return;
        }
    }
}

std::optional<uint32_t> RecordingPort::numberOfPhysicalMonitors(DisplayMonitor monitor) {
    auto* display = static_cast<FakeDisplayMonitor*>(monitor);
    if (display->countFails) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(display->physical.size());
}

std::optional<std::vector<PhysicalMonitorHandle>> RecordingPort::physicalMonitors(DisplayMonitor monitor,
                                                                                  uint32_t count) {
    auto* display = static_cast<FakeDisplayMonitor*>(monitor);
    // The count has to match the display's real number of monitors, or the query fails.
    if (display->listFails || count != display->physical.size()) {
        return std::nullopt;
    }
    std::vector<PhysicalMonitorHandle> handles;
    for (auto& physical : display->physical) {
        handles.push_back(&physical);
    }
    return handles;
}

std::optional<MonitorBrightness> RecordingPort::monitorBrightness(PhysicalMonitorHandle monitor) {
    return static_cast<FakePhysicalMonitor*>(monitor)->brightness;
}

bool RecordingPort::setMonitorBrightness(PhysicalMonitorHandle monitor, uint32_t value) {
    auto* physical = static_cast<FakePhysicalMonitor*>(monitor);
    if (physical->setFails) {
        return false;
    }
    // The brightness field stays as it was, so later readings do not show this value.
    physical->setTo = value;
    return true;
}

void RecordingPort::destroyPhysicalMonitors(const std::vector<PhysicalMonitorHandle>& monitors) {
    for (auto& display : displays) {
        // The display is recognised by the address of its first monitor. Both lists are checked
        // first because front on an empty vector is undefined.
        if (!monitors.empty() && !display.physical.empty() && monitors.front() == &display.physical.front()) {
            ++display.destroyed;
        }
    }
}

std::string RecordingPort::log() const {
    std::lock_guard lock(mutex_);
    std::string line;
    for (const auto& entry : log_) {
        line += (line.empty() ? "" : " ") + entry;
    }
    return line;
}

std::vector<std::vector<InputRecord>> RecordingPort::sends() const {
    std::lock_guard lock(mutex_);
    return sends_;
}

std::set<uint16_t> RecordingPort::keysDown() const {
    std::lock_guard lock(mutex_);
    return keysDown_;
}

long long RecordingPort::sleptMs() const {
    std::lock_guard lock(mutex_);
    return sleptMs_;
}

// Forgets what was recorded but keeps what a test configured, such as metrics, displays and
// insertAtMost.
void RecordingPort::clear() {
    std::lock_guard lock(mutex_);
    log_.clear();
    sends_.clear();
    keysDown_.clear();
    sleptMs_ = 0;
}

void RecordingPort::append(std::string entry) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(entry));
}

}  // namespace veltrac_plugin::testkit
