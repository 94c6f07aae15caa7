// Prints the median and the 99th percentile of the time from "incoming_call" published on the conversation's
// channel to the call engine's ringing phase, over many calls placed one after another.
#include "calls/call_cubit.h"
#include "calls/voip_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "platform/system/console_line.h"
#include "signed_in_client.h"
#include "testing/calls/call_scenario.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

// Brings up a signed-in client against the server double, then ties the chat cubit to the call
// engine through the voipCubit service, so that an event on the conversation's channel can reach
// the engine. Timing starts only once the engine is set up and the channel is subscribed. Each
// pass places a call, waits for the ringing phase, stores the time and brings the engine back to
// idle, because all passes share that one engine and its state.
int main(int argc, char** argv) {
    using namespace tandrell;
    QCoreApplication app(argc, argv);
    platform::system::setConsoleSink([](std::string_view) {});
    const int calls = argc > 1 ? std::atoi(argv[1]) : 300;

    bench::SignedInClient session;
    testkit::CallScenario agent(session.server, session.account);
    const int conversation = agent.conversation();
    session.signIn();
    auto storage = std::make_shared<platform::state::MemoryHydratedStorage>();
    calls::CallCubit callCubit(session.repository, session.logger, storage);
    calls::CallkeepWrapper callkeep;
    calls::VoipCubit::Options options;
    options.storage = storage;
    options.connectivity = &session.reachability;
    calls::VoipCubit engine(session.auth.get(), session.repository, callCubit, callkeep, session.logger,
                            options);
    testkit::waitFor(engine.handleVoipSetup());
    chat::ChatCubit chat(*session.auth, session.repository, session.logger);
    chat::ChatEventServices services;
    services.voipCubit = [&engine] {
        return &engine;
    };
    chat.setEventServices(std::move(services));
    testkit::waitFor(chat.activateConversations(true));
    const QString channel = testkit::RealtimeLink::channelOf(conversation);
    // Placing a call before the subscription exists would publish to a channel with no listener,
    // so the loop must not start until the count is exactly one.
    if (!testkit::waitUntil([&] { return session.server.realtime().subscriberCount(channel) == 1; })) {
        std::fprintf(stderr, "the conversation's channel was never subscribed\n");
        return 1;
    }

    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(calls));
    const auto ringing = [&] {
        return std::holds_alternative<calls::phase::Ringing>(engine.state().callState);
    };
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer timer;
        // Started before place(), so the work of publishing counts towards the measured time.
        timer.start();
        agent.place();
        if (!testkit::waitUntil(ringing)) {
            std::fprintf(stderr, "call %d never rang\n", i);
            return 1;
        }
        micros.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        // The time is already stored, so ending the call costs the result nothing. Without the
        // return to idle, the ringing test would already hold at the start of the next pass and
        // record almost no time.
        engine.add(calls::event::CallEnded{true, false});
        testkit::waitUntil([&] { return calls::isIdle(engine.state().callState); });
    }
    std::sort(micros.begin(), micros.end());
    // Picks from the sorted times by a truncated index, without interpolation. For 300 calls, 0.5
    // * 299 = 149.5 gives index 149 and 0.99 * 299 = 296.01 gives index 296.
    const auto at = [&](double q) {
        return micros[static_cast<std::size_t>(q * (micros.size() - 1))];
    };
    std::printf(
        "incoming_call published -> ringing over %d calls: median %.0f us, p99 %.0f us, max %.0f us\n", calls,
        at(0.5), at(0.99), micros.back());
    return 0;
}
