// Prints the median and the 99th percentile of the time from the server publishing "incoming_call" on the
// conversation's channel to the incoming-call dialog's first paint, over many calls placed one after another:
// the real chat and call engines over the API and real-time doubles, the call alerts with the application's
// router in a shown window (a silent ringtone player; no toast). Run it under xvfb-run for a real X server.
//
//     incoming_call_dialog [calls (100)]
#include "calls/call_cubit.h"
#include "calls/views/call_desktop_view.h"
#include "calls/views/desktop_call_alerts.h"
#include "calls/views/incoming_call_dialog.h"
#include "calls/voip_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "platform/system/console_line.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/routes/app_routes.h"
#include "signed_in_client.h"
#include "testing/calls/call_scenario.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tandrell;

// Stands in for the ringtone player so that no sound work enters the measured time. load()
// finishes without suspending, so a caller awaiting it goes straight on.
class SilentRingtone : public calls::RingtonePlayer {
public:
    QCoro::Task<void> load(QString) override { co_return; }
    void setLoopOne() override {}
    void play() override {}
    void stop() override {}
};

// Notes the first paint of any incoming-call dialog.
class FirstPaint : public QObject {
public:
    // Stays true after the first matching paint until the measuring loop clears it for the next
    // call.
    bool painted = false;

protected:
    // Installed on the application, this sees events before the target widget does, so the flag is
    // set as the paint event arrives and not after the drawing is done. Returning false lets every
    // event go on to its target.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<calls::IncomingCallDesktopDialog*>(watched)) {
            painted = true;
        }
        return false;
    }
};

}  // namespace

// Builds the engines, the alerts and the window, then times each call from placing it to the
// dialog's paint event. The alerts, the engine and the router need one another, so the two
// pointers start empty and are filled in order: alerts, engine, router.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::system::setConsoleSink([](std::string_view) {});
    shell::FallbackTranslations::preload();
    // At least one call is made, even for "0" or text that is not a number, so the sorted list has
    // an element for at() and back() to read.
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

    bench::SignedInClient session;
    testkit::CallScenario agent(session.server, session.account);
    const int conversation = agent.conversation();
    session.signIn();
    auto storage = std::make_shared<platform::state::MemoryHydratedStorage>();
    calls::CallCubit callCubit(session.repository, session.logger, storage);
    calls::CallkeepWrapper callkeep;
    chat::ChatCubit chat(*session.auth, session.repository, session.logger);
    shell::UiNotificationCubit notices;
    // Declared before the lambdas that capture them by reference. The view, declared later, is
    // destroyed before the router it holds a plain pointer to.
    std::unique_ptr<platform::ui::Router> router;
    std::unique_ptr<calls::VoipCubit> engine;
    // Reads the engine pointer each time it is called, so a call made before the engine is created
    // yields null there. The router is looked up later still, when s.router is invoked. The
    // captures are references, so these locals must outlive every holder of the result.
    const auto services = [&] {
        calls::CallViewServices s;
        s.voip = engine.get();
        s.calls = &callCubit;
        s.chat = &chat;
        s.isSignedIn = [&] {
            return session.auth->state().isLoggedIn;
        };
        s.router = [&] {
            return router.get();
        };
        return s;
    };
    calls::IncomingCallNotifier::Options notifier;
    notifier.makePlayer = [] {
        return std::make_unique<SilentRingtone>();
    };
    calls::VoipCubit::Options options;
    options.storage = storage;
    options.connectivity = &session.reachability;
    // The alerts get the services lambda and not its result, because the engine does not exist yet
    // at this point. The last callback drops the string it is given.
    options.seams.alerts =
        std::make_shared<calls::DesktopCallAlerts>(session.logger, notifier, services, [](std::string) {});
    engine = std::make_unique<calls::VoipCubit>(session.auth.get(), session.repository, callCubit, callkeep,
                                                session.logger, options);
    testkit::waitFor(engine->handleVoipSetup());
    chat::ChatEventServices events;
    events.voipCubit = [&] {
        return engine.get();
    };
    chat.setEventServices(std::move(events));

    shell::ShellPages pages = shell::ShellPages::placeholders();
    // Runs when the page is built, by which time the engine exists, so the view gets a valid
    // pointer.
    pages.callDesktopView = [&] {
        return new calls::CallDesktopView(services());
    };
    router = shell::createRouter(pages, notices);
    platform::ui::RouterView view(router.get());
    view.resize(1280, 800);
    // Qt sends paint events only to visible widgets, so the window must be shown before the first
    // call is placed.
    view.show();
    router->start();
    router->go(shell::paths::chats);

    testkit::waitFor(chat.activateConversations(true));
    const QString channel = testkit::RealtimeLink::channelOf(conversation);
    // With no subscriber on the channel the published call would go unheard and the first pass
    // would wait in vain.
    if (!testkit::waitUntil([&] { return session.server.realtime().subscriberCount(channel) == 1; })) {
        std::fprintf(stderr, "the conversation's channel was never subscribed\n");
        return 1;
    }
    FirstPaint paint;
    app.installEventFilter(&paint);
    // Searches all descendants of the view, at any depth, for a dialog that still exists, whether
    // or not it has been painted.
    const auto dialogShown = [&] {
        return !view.findChildren<calls::IncomingCallDesktopDialog*>().isEmpty();
    };

    std::vector<double> micros;
    for (int i = 0; i < calls; ++i) {
        // Cleared before the call is placed, so a paint from an earlier dialog cannot end this
        // pass.
        paint.painted = false;
        QElapsedTimer timer;
        timer.start();
        const QString callId = agent.place();
        if (!testkit::waitUntil([&] { return paint.painted; })) {
            std::fprintf(stderr, "call %d: the dialog was never painted\n", i);
            return 1;
        }
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
        // The agent ends the call by its id, and the next pass waits for both the idle engine and
        // the dialog's removal. A dialog left over could repaint and set the flag before the new
        // one appears.
        agent.hangUp(callId);
        testkit::waitUntil([&] { return calls::isIdle(engine->state().callState) && !dialogShown(); });
    }
    std::sort(micros.begin(), micros.end());
    // The index is truncated: for 100 calls, 0.99 * 99 = 98.01 gives index 98, the second largest
    // time, and the median is index 49.
    const auto at = [&](double q) {
        return micros[std::size_t(q * double(micros.size() - 1))];
    };
    // The times are held in microseconds, hence the division by 1000. The platform name shows
    // which Qt platform plugin did the painting, since results from different ones are not
    // comparable.
    std::printf(
        "incoming_call published -> dialog painted over %d calls (%s): median %.1f ms, p99 %.1f ms, "
        "max %.1f ms\n",
        calls, qPrintable(QGuiApplication::platformName()), at(0.5) / 1000, at(0.99) / 1000,
        micros.back() / 1000);
    // Closed while the router, the view and the session it works with are still alive.
    engine->close();
    return 0;
}
