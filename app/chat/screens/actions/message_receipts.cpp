/*
 * Works out who has read or received a message and prepares the short texts shown with it.
 * Participants are indexed by a key of kind and id, and the message's two receipt maps are then
 * matched against that index to find names and pictures. The remaining functions derive initials,
 * an attachment count text and a reaction total from their arguments alone.
 */
#include "chat/screens/actions/message_receipts.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>

namespace tandrell::chat::screens {
namespace {

struct Known {
    QString name;
    QString avatarUrl;
};

// The prefix keeps agent 12 and client 12 apart. If an id is listed twice within one kind, the
// later person replaces the earlier.
QHash<QString, Known> participantsByKey(const core::models::GetChatItem& conversation) {
    QHash<QString, Known> out;
    const auto add = [&out](const char* kind, const auto& list) {
        for (const auto& person : list) {
            Known known{QString::fromStdString(person.name), {}};
            if (person.profilePicture) {
                known.avatarUrl = QString::fromStdString(person.profilePicture->fileUrl);
            }
            out.insert(QString::fromLatin1(kind) + QString::number(person.id), known);
        }
    };
    add("agent_", conversation.userParticipantsInfo);
    add("client_", conversation.clientParticipantsInfo);
    return out;
}

// Cuts at a grapheme boundary, so a surrogate pair or a letter with a combining accent stays
// whole. For empty text no boundary is found and the result is empty.
QString firstGrapheme(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text.left(1);
}

}  // namespace

MessageReceipts resolveReceipts(const core::models::GetChatMessagesItem& message,
                                const core::models::GetChatItem& conversation, std::int64_t clientId) {
    MessageReceipts receipts;
    const QHash<QString, Known> known = participantsByKey(conversation);
    // For id 0 the key stays empty and matches nobody, since each status key starts with its kind.
    // An agent with the same number as the client is kept.
    const QString ownKey = clientId != 0 ? QStringLiteral("client_") + QString::number(clientId) : QString();
    const auto process = [&](const QString& kind, const auto& map) {
        for (const auto& [id, receipt] : map) {
            const QString idText = QString::fromStdString(id);
            ParticipantStatus status;
            status.kind = kind;
            // Must be composed exactly as in participantsByKey, or the lookup below finds nobody.
            status.key = kind + QLatin1Char('_') + idText;
            if (status.key == ownKey) {
                continue;
            }
            const auto found = known.constFind(status.key);
            if (found != known.constEnd()) {
                status.name = found->name;
                status.avatarUrl = found->avatarUrl;
            } else {
                status.name = (kind == QLatin1String("agent") ? QStringLiteral("Agent #")
                                                              : QStringLiteral("Client #")) +
                              idText;
            }
            // Read is tested first, so an entry with both flags lands only in the read list. An
            // entry with neither flag is dropped.
            if (receipt.isRead) {
                receipts.read.push_back(status);
            } else if (receipt.isDelivered) {
                receipts.delivered.push_back(status);
            }
        }
    };
    process(QStringLiteral("agent"), message.agentsReadDeliveredMap);
    process(QStringLiteral("client"), message.clientsReadDeliveredMap);
    return receipts;
}

// "  ana maria lopez " gives "AM". Upper-casing can lengthen the result, as "ß" becomes "SS".
QString initialsOf(const QString& name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return QStringLiteral("?");
    }
    QString out = firstGrapheme(parts[0]);
    if (parts.size() > 1) {
        out += firstGrapheme(parts[1]);
    }
    return out.toUpper();
}

// Zero takes the plural: "0 attachments".
QString attachmentCountText(std::size_t count) {
    return QString::number(count) + QStringLiteral(" attachment") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

std::int64_t reactionTotal(const core::models::GetChatMessagesItem& message) {
    std::int64_t total = 0;
    for (const auto& [emoji, data] : message.reactionsMap) {
        total += data.count;
    }
    return total;
}

}  // namespace tandrell::chat::screens
