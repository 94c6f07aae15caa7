// Windows only: the WinRT toast platform through its ABI headers and WRL.
#include "platform/system/windows_toast_service.h"

#include "platform/system/toast_xml.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QUrl>

#include <NotificationActivationCallback.h>
#include <appmodel.h>
#include <roapi.h>
#include <shobjidl.h>
#include <windows.data.xml.dom.h>
#include <windows.h>
#include <windows.ui.notifications.h>
#include <wrl/client.h>
#include <wrl/implements.h>
#include <wrl/wrappers/corewrappers.h>

#include <mutex>
#include <string>

namespace platform::system {
namespace {

using ABI::Windows::Data::Xml::Dom::IXmlDocument;
using ABI::Windows::Data::Xml::Dom::IXmlDocumentIO;
using ABI::Windows::UI::Notifications::IToastNotification;
using ABI::Windows::UI::Notifications::IToastNotification2;
using ABI::Windows::UI::Notifications::IToastNotificationFactory;
using ABI::Windows::UI::Notifications::IToastNotificationHistory;
using ABI::Windows::UI::Notifications::IToastNotificationManagerStatics;
using ABI::Windows::UI::Notifications::IToastNotificationManagerStatics2;
using ABI::Windows::UI::Notifications::IToastNotifier;
using Microsoft::WRL::ClassicCom;
using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;
using Microsoft::WRL::RuntimeClass;
using Microsoft::WRL::RuntimeClassFlags;
using Microsoft::WRL::Wrappers::HString;
using Microsoft::WRL::Wrappers::HStringReference;

// Every toast of ours is in one group; the tag tells them apart.
const QString kGroup = QStringLiteral("tandrell");

// Success codes other than S_OK pass as well, since FAILED looks only at the sign. The cast to
// unsigned makes the message show the usual eight hex digits instead of a negative number.
void check(HRESULT result, const char* step) {
    if (FAILED(result)) {
        throw NotificationError(std::string("toast ") + step + " failed (HRESULT 0x" +
                                QString::number(static_cast<quint32>(result), 16).toStdString() + ")");
    }
}

// Copies the text into a string that the returned wrapper owns. Callers pass Get() of the
// temporary straight into a call, which works because the temporary lives until the end of that
// full expression; a handle kept longer would dangle.
HString hstring(const QString& text) {
    HString out;
    check(out.Set(reinterpret_cast<const wchar_t*>(text.utf16()), static_cast<unsigned int>(text.size())),
          "text");
    return out;
}

std::wstring wide(const QString& text) {
    return text.toStdWString();
}

// The service that clicks go to; COM calls the activator on a thread of its own.
std::mutex& receiverLock() {
    // Guards both receiver() and deliver(), which are read on COM's thread and written by the
    // service's constructor and destructor.
    static std::mutex lock;
    return lock;
}
// Returns a reference so that the slot can be assigned through the call. There is one slot per
// process, and null means that clicks are dropped.
QObject*& receiver() {
    static QObject* current = nullptr;
    return current;
}
// Set and cleared under the same lock as receiver(), so a function read there belongs to the
// object read beside it.
std::function<void(const QString&)>& deliver() {
    static std::function<void(const QString&)> current;
    return current;
}

// The COM object that is told of a click on a toast. It keeps no state: it finds the service
// through the shared slots and hands the launch arguments over to the service's thread.
class ToastActivator : public RuntimeClass<RuntimeClassFlags<ClassicCom>, INotificationActivationCallback> {
public:
    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR, LPCWSTR invokedArgs, const NOTIFICATION_USER_INPUT_DATA*,
                                       ULONG) override {
        // Copies the text, because the pointer belongs to the caller and the queued call runs
        // after this method has returned. Null becomes an empty string.
        const QString arguments = QString::fromWCharArray(invokedArgs != nullptr ? invokedArgs : L"");
        // Held until the call is posted. The service's destructor takes the same lock, so the
        // receiver cannot go away between the null check and invokeMethod.
        const std::lock_guard<std::mutex> guard(receiverLock());
        if (receiver() != nullptr) {
            // Queued: the receiver is used on its own thread only; a queued call dies with it.
            std::function<void(const QString&)> target = deliver();
            // Both captures are copies, so the queued call depends neither on the slot, which may
            // be cleared by then, nor on this activator.
            QMetaObject::invokeMethod(
                receiver(), [target, arguments] { target(arguments); }, Qt::QueuedConnection);
        }
        return S_OK;
    }
};

// COM asks this factory for an activator when it has a click to deliver; each request gets a new
// object.
class ActivatorFactory : public RuntimeClass<RuntimeClassFlags<ClassicCom>, IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        ComPtr<ToastActivator> activator = Make<ToastActivator>();
        // CopyTo queries for the requested interface and adds a reference, so the object outlives
        // the local pointer. Make yields null when it cannot allocate.
        return activator ? activator.CopyTo(id, object) : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Creates the key with its missing parents, or opens it if it exists, and overwrites the value. A
// null name writes the key's default value.
void setValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS) {
        throw NotificationError("cannot register the toast activator");
    }
    // The registry wants the size in bytes with the terminating null: "abc" takes 4 units of 2
    // bytes, so 8.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS written =
        RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    // Closed before the result is looked at, so that the throw below leaks no handle.
    RegCloseKey(opened);
    if (written != ERROR_SUCCESS) {
        throw NotificationError("cannot register the toast activator");
    }
}

bool packaged() {
    UINT32 length = 0;
    // With no buffer the call only asks for the length. Inside a package it fails for want of
    // space, which is a different code, so only the "no package" code counts as unpackaged.
    return GetCurrentPackageFullName(&length, nullptr) != APPMODEL_ERROR_NO_PACKAGE;
}

// Unpackaged programs name their id and its activator under the user's classes; packages declare them.
void registerUnpackaged(const NotificationIdentity& identity) {
    // The same braced GUID links the two keys: CustomActivator under the id names the class, and
    // the class's LocalServer32 names the program to start. The identity has to hold the GUID
    // without braces, as they are added here and in connectPlatform().
    const std::wstring guid = L"{" + wide(identity.activationGuid) + L"}";
    const std::wstring program = wide(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    const std::wstring idKey = L"Software\\Classes\\AppUserModelId\\" + wide(identity.appUserModelId);
    setValue(HKEY_CURRENT_USER, idKey, L"DisplayName", wide(identity.appName));
    setValue(HKEY_CURRENT_USER, idKey, L"CustomActivator", guid);
    // The command is the key's default value, hence the null name. The quotes keep a path with
    // spaces in one piece.
    setValue(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\" + guid + L"\\LocalServer32", nullptr,
             L"\"" + program + L"\"");
}

}  // namespace

struct WindowsToastService::Platform {
    ComPtr<IToastNotifier> notifier;
    ComPtr<IToastNotificationHistory> history;
    ComPtr<IToastNotificationFactory> toasts;
    DWORD activatorCookie = 0;

    // Also runs when connectPlatform() throws after registering the class object, so a failed
    // attempt leaves no registration behind. Zero means that nothing was registered.
    ~Platform() {
        if (activatorCookie != 0) {
            CoRevokeClassObject(activatorCookie);
        }
    }
};

// Clicks are accepted from construction on; until initialize() has stored a handler, activated()
// ignores them.
WindowsToastService::WindowsToastService() {
    const std::lock_guard<std::mutex> guard(receiverLock());
    receiver() = this;
    deliver() = [this](const QString& arguments) {
        activated(arguments);
    };
}

// Waits for an Activate in progress and makes later ones find no receiver. Calls already queued
// are discarded when the QObject base is destroyed.
WindowsToastService::~WindowsToastService() {
    const std::lock_guard<std::mutex> guard(receiverLock());
    receiver() = nullptr;
    deliver() = {};
}

// Connects once; later calls return at the first check. platform_ is set only after every step has
// succeeded, so a throw on the way leaves it null and the next call starts afresh. Reads
// identity_, which initialize() has to fill first.
void WindowsToastService::connectPlatform() {
    if (platform_) {
        return;
    }
    auto made = std::make_unique<Platform>();
    if (!packaged()) {
        registerUnpackaged(identity_);
        check(SetCurrentProcessExplicitAppUserModelID(wide(identity_.appUserModelId).c_str()), "identity");
    }
    CLSID activator{};
    check(CLSIDFromString(wide(QLatin1Char('{') + identity_.activationGuid + QLatin1Char('}')).c_str(),
                          &activator),
          "activator id");
    ComPtr<ActivatorFactory> factory = Make<ActivatorFactory>();
    // Registers the factory so that other processes can reach it, with one registration serving
    // any number of clicks. COM keeps its own reference, so the local pointer may go out of scope.
    check(CoRegisterClassObject(activator, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                &made->activatorCookie),
          "activator");

    ComPtr<IToastNotificationManagerStatics> manager;
    check(RoGetActivationFactory(
              HStringReference(RuntimeClass_Windows_UI_Notifications_ToastNotificationManager).Get(),
              IID_PPV_ARGS(&manager)),
          "manager");
    check(manager->CreateToastNotifierWithId(hstring(identity_.appUserModelId).Get(), &made->notifier),
          "notifier");
    // The history is offered by the second version of the manager's interface, so the manager has
    // to be queried for it.
    ComPtr<IToastNotificationManagerStatics2> withHistory;
    check(manager.As(&withHistory), "history");
    check(withHistory->get_History(&made->history), "history");
    check(RoGetActivationFactory(
              HStringReference(RuntimeClass_Windows_UI_Notifications_ToastNotification).Get(),
              IID_PPV_ARGS(&made->toasts)),
          "toast factory");
    platform_ = std::move(made);
}

// The identity is stored before connecting because connectPlatform() reads it. An exception from
// there reaches the caller through the task.
QCoro::Task<void> WindowsToastService::initialize(NotificationIdentity identity, TapHandler onTap) {
    identity_ = std::move(identity);
    onTap_ = std::move(onTap);
    connectPlatform();
    co_return;
}

QCoro::Task<void> WindowsToastService::show(Notification notification) {
    connectPlatform();
    ToastContent content;
    content.title = notification.title;
    content.body = notification.body;
    content.launchArguments = notification.payload;
    // Without a path the URI stays empty, and toastXml() then leaves out the image element.
    if (notification.imagePath) {
        content.imageUri = QUrl::fromLocalFile(*notification.imagePath).toString();
    }
    content.imageAlt = identity_.appName;

    ComPtr<IInspectable> document;
    check(
        RoActivateInstance(HStringReference(RuntimeClass_Windows_Data_Xml_Dom_XmlDocument).Get(), &document),
        "document");
    // One document object is used through two interfaces: this one parses the text, and
    // IXmlDocument below is what the toast factory takes.
    ComPtr<IXmlDocumentIO> reader;
    check(document.As(&reader), "document");
    check(reader->LoadXml(hstring(toastXml(content)).Get()), "content");
    ComPtr<IXmlDocument> xml;
    check(document.As(&xml), "document");

    ComPtr<IToastNotification> toast;
    check(platform_->toasts->CreateToastNotification(xml.Get(), &toast), "creation");
    ComPtr<IToastNotification2> tagged;
    check(toast.As(&tagged), "tag");
    // Tag and group together identify the toast: id 7 gets the tag "7". Both have to be set before
    // Show for replacing and cancelling to find it.
    check(tagged->put_Tag(hstring(QString::number(notification.id)).Get()), "tag");
    check(tagged->put_Group(hstring(kGroup).Get()), "group");
    check(platform_->notifier->Show(toast.Get()), "show");
    co_return;
}

QCoro::Task<void> WindowsToastService::cancel(int id) {
    connectPlatform();
    // Tag, group and application id must be the same as those used in show(), or nothing matches.
    check(
        platform_->history->RemoveGroupedTagWithId(hstring(QString::number(id)).Get(), hstring(kGroup).Get(),
                                                   hstring(identity_.appUserModelId).Get()),
        "removal");
    co_return;
}

// Reached through the queued call, so the handler runs on the service's thread. A click brings
// back only the argument string, so the first two fields are filled with 0 and no value.
void WindowsToastService::activated(const QString& arguments) {
    if (onTap_) {
        onTap_(NotificationResponse{0, std::nullopt, arguments});
    }
}

}  // namespace platform::system
