// bench_thread_server: the API double as its own program holding one long thread for the frame benchmark,
// so that its work serving pages is not counted as the client's. Account "bench@example.test", password
// "pw"; the conversation holds --messages messages (10,000 unless told), every 50th a voice note it serves
// under "/media/". Prints "listening <base URL>" and "conversation <id>" once it accepts connections.
#include "api_server.h"
#include "bench/chat_screens/thread_seed.h"
#include "demo_media.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace tandrell;
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption messagesOption(QStringLiteral("messages"), QStringLiteral("Messages in the thread."),
                                      QStringLiteral("count"), QStringLiteral("10000"));
    parser.addOption(messagesOption);
    parser.process(app);
    const int messages = parser.value(messagesOption).toInt();

    testkit::ApiServer server;
    if (server.start() == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    auto& store = server.store();
    const int account =
        store.addAccount(QStringLiteral("bench@example.test"), QStringLiteral("pw"), QStringLiteral("Bench"));
    const int conversation =
        store.addConversation(QStringLiteral("Billing"), {account}, {bench::kThreadAgent});
    const QString mediaBase = server.baseUrl() + testkit::MediaFiles::path(QString());
    const QByteArray voice = testkit::demoVoiceNote(std::chrono::seconds(2));
    for (int i = 0; i < messages; ++i) {
        if (bench::carriesVoiceNote(i))
            server.media().put(bench::voiceNoteName(i), {voice, "audio/wav"});
        store.addMessage(conversation, bench::threadMessageJson(i, account, mediaBase));
    }
    std::printf("listening %s\nconversation %d\n", qPrintable(server.baseUrl()), conversation);
    std::fflush(stdout);
    return app.exec();
}
