// The call engine's question to the server whether a call has ended, against the API double.
#include "api_harness.h"
#include "calls/call_cubit.h"
#include "calls/voip_cubit.h"
#include "platform/state/memory_hydrated_storage.h"
#include "testing/support/wait_for.h"

namespace tandrell::calls {
namespace {

using tandrell::testkit::ApiReply;
using tandrell::testkit::ScriptedFailure;

class CallFinishedTest : public core::testkit::ApiHarness {
protected:
    void SetUp() override {
        ApiHarness::SetUp();
        clientId = signIn();
        server.store().addCall(QStringLiteral("call-1"), clientId, 5, QStringLiteral("Agent"));
        callCubit = std::make_unique<CallCubit>(repository, logger, storage);
        VoipCubit::Options options;
        options.connectivity = reachability.get();
        options.storage = storage;
        engine = std::make_unique<VoipCubit>(nullptr, repository, *callCubit, callkeep, logger, options);
    }
    void freshTokens() {
        const auto tokens = server.store().issueTokens(clientId);
        session.accessToken = tokens.accessToken.toStdString();
        session.refreshToken = tokens.refreshToken.toStdString();
    }
    bool ask(const char* uuid = "call-1") { return tandrell::testkit::waitFor(engine->isCallFinished(uuid)); }
    bool loggedLine(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    int clientId = 0;
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    CallkeepWrapper callkeep;
    std::unique_ptr<CallCubit> callCubit;
    std::unique_ptr<VoipCubit> engine;
};

TEST_F(CallFinishedTest, OnlyTheThreeFinalStatusesCountAsFinished) {
    struct Case {
        const char* status;
        bool finished;
    };
    const Case cases[] = {{"Hangup", true},    {"Rejected", true},    {"Finished", true}, {"Ringing", false},
                          {"Accepted", false}, {"Not Answer", false}, {"finished", false}};
    for (const Case& c : cases) {
        server.store().call(QStringLiteral("call-1"))->json["callStatus"] = c.status;
        EXPECT_EQ(ask(), c.finished) << c.status;
    }
    EXPECT_EQ(server.requestsTo(QStringLiteral("/getCallStatus")).size(), std::size(cases));
}

TEST_F(CallFinishedTest, EveryFailureIsNotFinishedLoggedByKindAndNeverSignsOut) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* line;
    };
    const auto failWith = [this](ApiReply reply) {
        ScriptedFailure failure;
        failure.reply = std::move(reply);
        server.script(QStringLiteral("/getCallStatus"), failure);
    };
    const Case cases[] = {
        {"rejected session", [&] { failWith(ApiReply::message(401, QStringLiteral("Unauthorized"))); },
         "Unauthorized in isCallFinished (not logging out): "},
        {"expired session without a refresh token",
         [&] {
             session.refreshToken.reset();
             failWith(ApiReply::message(401, QStringLiteral("jwt expired")));
         },
         "Token expired in isCallFinished (not logging out): "},
        {"refresh that cannot reach the server",
         [&] {
             failWith(ApiReply::message(401, QStringLiteral("jwt expired")));
             ScriptedFailure dropped;
             dropped.drop = true;
             dropped.times = -1;  // the network layer sends again once after a dropped connection
             server.script(QStringLiteral("/refreshToken"), dropped);
         },
         "Network error in isCallFinished (not logging out): "},
        {"unknown call", [] {}, "isCallFinished error: "},
        {"offline", [&] { reachability->setOnline(false); }, "isCallFinished error: "},
    };
    for (const Case& c : cases) {
        lines.clear();
        c.arrange();
        const char* uuid = std::string(c.name) == "unknown call" ? "call-0" : "call-1";
        EXPECT_FALSE(ask(uuid)) << c.name;
        const auto errorLine = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(c.line) != std::string::npos;
        });
        ASSERT_NE(errorLine, lines.end()) << c.name;
        EXPECT_NE(errorLine->find("SEVERE"), std::string::npos) << *errorLine;
        EXPECT_NE(errorLine->find("[isCallFinished]"), std::string::npos) << *errorLine;
        reachability->setOnline(true);
        server.clearScripts();
        freshTokens();
    }
}

}  // namespace
}  // namespace tandrell::calls
