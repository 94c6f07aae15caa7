/*
 * Builds message `i` of a thread from its arguments alone, so two processes asking for the same
 * message get the same one. Remainders of `i` pick the sender, text, reply and attachment, with
 * different divisors, so the kinds mix along the thread. The voice note is applied last because it
 * replaces the text and type set before it.
 */
#include "bench/chat_screens/thread_seed.h"

#include <string>

namespace tandrell::bench {

using core::models::Json;

bool carriesVoiceNote(int i) {
    // True for 20, 70, 120 and so on. Such an `i` leaves 20 when divided by 25, so it never meets
    // the document case, which needs 12.
    return i % 50 == 20;
}

QString voiceNoteName(int i) {
    return QStringLiteral("voice-%1.wav").arg(i);
}

Json threadMessageJson(int i, int accountId, const QString& mediaBase) {
    const bool own = i % 3 == 0;
    // One message a minute: i = 1500 falls on day 02 at 01:00. The day wraps after 28, so from i =
    // 40,320 the times start over.
    Json json{{"createdAt", QStringLiteral("2024-05-%1T%2:%3:00.000Z")
                                .arg(1 + i / 1440 % 28, 2, 10, QLatin1Char('0'))
                                .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0'))
                                .toStdString()},
              {"messageType", "text"}};
    if (own)
        json["senderClientId"] = accountId;
    else {
        json["senderAgentId"] = kThreadAgent;
        json["senderUserName"] = "Dana Agent";
    }
    std::string content = "Message " + std::to_string(i) + ": ";
    switch (i % 7) {
        case 0:
            content += "thanks!";
            break;
        case 1:
            content += "This is *bold*, _italic_ and `inline code` with a link https://example.org/help/" +
                       std::to_string(i);
            break;
        case 2:
            for (int k = 0; k < 6; ++k)
                content += "a longer explanation that wraps over several lines of the bubble ";
            break;
        case 3:
            content += "Try this:\n```js\nconst total = items.reduce((a, b) => a + b.price, 0);\n```\n";
            break;
        default:
            content += "a line of about forty characters here";
            break;
    }
    json["content"] = content;
    if (i % 11 == 5 && i > 0) {
        // With ids counted from 1 in order, id `i` belongs to message `i - 1`: message 16 answers
        // message 15.
        json["replyToMessageId"] = i;  // an earlier message (ids start at 1)
        json["replyToSenderUserName"] = "Dana Agent";
        json["replyToMessageContent"] = "the earlier question about the invoice";
        json["replyToMessageType"] = "text";
    }
    if (i % 25 == 12) {
        json["messageType"] = "media";
        json["media"] = Json::array({Json{{"type", "document"},
                                          {"name", "invoice.pdf"},
                                          {"fileUrl", "http://127.0.0.1:1/files/invoice.pdf"},
                                          {"url", "http://127.0.0.1:1/files/invoice.pdf"},
                                          {"mimeType", "application/pdf"},
                                          {"uploadName", "invoice.pdf"}}});
    }
    // Without `mediaBase` the message keeps its text, so a plain list still has words to show in
    // that row.
    if (!mediaBase.isEmpty() && carriesVoiceNote(i)) {
        const std::string url = (mediaBase + voiceNoteName(i)).toStdString();
        json["messageType"] = "media";
        json["content"] = "";
        json["media"] = Json::array({Json{{"type", "audio"},
                                          {"name", voiceNoteName(i).toStdString()},
                                          {"fileUrl", url},
                                          {"url", url},
                                          {"mimeType", "audio/wav"},
                                          {"uploadName", voiceNoteName(i).toStdString()}}});
    }
    return json;
}

}  // namespace tandrell::bench
