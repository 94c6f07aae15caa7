/*
 * Decides which delivery mark a message gets and draws it with vector strokes. The failed flag is
 * weighed first, then the receipt maps, the message's own flags and last its id; the resulting
 * kind selects size, colour and shape. Painting scales to the box it is given and does not look up
 * the icon size, so the caller has to size the box.
 */
#include "chat/screens/bubble/message_status_icon.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <string>

namespace tandrell::chat::screens {
namespace {

const QColor kReadBlue = QColor::fromRgba(0xFF2196F3);
const QColor kGrey = QColor::fromRgba(0xFF9E9E9E);
const QColor kErrorRed = QColor::fromRgba(0xFFE53935);

// Takes one optional sign and then digits only: "-5" and "007" pass, while "", "+" and "1.5" do
// not. The value is never converted, so a number too long for 64 bits passes as well.
bool readsAsInteger(const std::string& text) {
    if (text.empty())
        return false;
    std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return false;
    return std::all_of(text.begin() + std::ptrdiff_t(i), text.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

using ReceiptMap = core::models::OrderedMap<std::string, core::models::GetChatMessagesItemReadDeliveryInfo>;

template <typename Predicate>
bool anyEntry(const ReceiptMap& map, Predicate predicate) {
    return std::any_of(map.begin(), map.end(),
                       [&](const auto& entry) { return predicate(entry.first, entry.second); });
}

// Read needs at least one agent entry, all agents read, and all clients but the current one read;
// the message's own isRead flag also suffices. With one agent read and client 7 unread, client 7
// sees read; an unread client 8 brings it down to delivered or sent.
MessageStatusKind fromReceiptMaps(const GetChatMessagesItem& message, std::int64_t currentClientId) {
    const auto& agents = message.agentsReadDeliveredMap;
    const auto& clients = message.clientsReadDeliveredMap;
    // anyEntry is false for an empty map, so without the emptiness check a message with no agent
    // entries would count as read by all agents.
    const bool allAgentsRead =
        !agents.empty() && !anyEntry(agents, [](const auto&, const auto& i) { return !i.isRead; });
    // The map's keys are text, so the numeric id is converted once for the comparison.
    const std::string self = std::to_string(currentClientId);
    const bool allOthersRead =
        !anyEntry(clients, [&](const std::string& key, const auto& i) { return key != self && !i.isRead; });
    if ((allAgentsRead && allOthersRead) || message.isRead)
        return MessageStatusKind::read;
    const auto delivered = [](const auto&, const auto& i) {
        return i.isDelivered;
    };
    // One delivered entry is enough here, whereas read needs them all.
    if (anyEntry(agents, delivered) || anyEntry(clients, delivered))
        return MessageStatusKind::delivered;
    return MessageStatusKind::sent;
}

// `shift` is a fraction of the box side and moves the whole tick sideways, so two calls make a
// double tick.
void strokeTick(QPainter& painter, const QRectF& box, double shift) {
    const double s = box.width();
    QPainterPath path;
    path.moveTo(box.left() + (0.14 + shift) * s, box.top() + 0.54 * s);
    path.lineTo(box.left() + (0.36 + shift) * s, box.top() + 0.74 * s);
    path.lineTo(box.left() + (0.80 + shift) * s, box.top() + 0.28 * s);
    painter.drawPath(path);
}

}  // namespace

bool isLikelyPendingId(const core::models::JsonValue& id) {
    const auto& json = id.json();
    if (json.is_number_integer())
        return false;
    if (json.is_string())
        return !readsAsInteger(json.get<std::string>());
    // An id that is neither an integer nor a string, such as null, counts as pending.
    return true;
}

MessageStatusKind messageStatusKind(const GetChatMessagesItem& message, std::int64_t currentClientId,
                                    bool failed) {
    // Tested first because a failed send can still carry a text id, which would otherwise show the
    // clock.
    if (failed)
        return MessageStatusKind::failed;
    // Once either map has an entry, the maps decide alone and the id is not looked at, so such a
    // message never shows the clock.
    if (!message.agentsReadDeliveredMap.empty() || !message.clientsReadDeliveredMap.empty())
        return fromReceiptMaps(message, currentClientId);
    if (message.isRead)
        return MessageStatusKind::read;
    if (message.isDelivered)
        return MessageStatusKind::delivered;
    // A temporary id is digits too: a text id means the server has not confirmed the message yet.
    if (isLikelyPendingId(message.id) || message.id.json().is_string())
        return MessageStatusKind::pending;
    return MessageStatusKind::sent;
}

int messageStatusIconSize(MessageStatusKind kind, MessageStatusForm form) {
    const bool clock = kind == MessageStatusKind::pending;
    switch (form) {
        case MessageStatusForm::bubble:
            return clock ? 14 : 17;
        case MessageStatusForm::chatList:
            return clock ? 14 : 16;
        case MessageStatusForm::plain:
            return clock ? 13 : 15;
    }
    // Reached only with a value outside the enum, as each case above returns.
    return 15;
}

QColor messageStatusColor(MessageStatusKind kind) {
    switch (kind) {
        case MessageStatusKind::read:
            return kReadBlue;
        case MessageStatusKind::failed:
            return kErrorRed;
        // Pending, sent and delivered share the grey and differ by shape; delivered and read share
        // the shape and differ by colour.
        default:
            return kGrey;
    }
}

void paintMessageStatusIcon(QPainter& painter, const QRectF& box, MessageStatusKind kind) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = messageStatusColor(kind);
    const double s = std::min(box.width(), box.height());
    // The mark keeps its proportions in an oblong box: 30 by 20 gives a 20 px square with 5 px
    // free on either side.
    const QRectF square(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // The floor of 1.4 keeps small marks visible: a side of 17 gives 1.87, a side of 12 would give
    // 1.32 and is raised.
    QPen pen(color, std::max(1.4, s * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
        case MessageStatusKind::sent:
            strokeTick(painter, square, 0.0);
            break;
        case MessageStatusKind::delivered:
        case MessageStatusKind::read:
            // The shifts keep both ticks inside the square: the left one starts at 0.04 of the
            // side, the right one ends at 0.94.
            strokeTick(painter, square, -0.10);
            strokeTick(painter, square, 0.14);
            break;
        case MessageStatusKind::pending: {
            const QRectF face = square.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1);
            painter.drawEllipse(face);
            painter.drawLine(face.center(), face.center() + QPointF(0, -face.height() * 0.3));
            painter.drawLine(face.center(), face.center() + QPointF(face.width() * 0.22, 0));
            break;
        }
        case MessageStatusKind::failed: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            const QRectF disc = square.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08);
            painter.drawEllipse(disc);
            // The round cap matters for drawPoint below, which becomes a round dot as wide as the
            // pen.
            painter.setPen(QPen(Qt::white, std::max(1.4, s * 0.12), Qt::SolidLine, Qt::RoundCap));
            const QPointF c = disc.center();
            painter.drawLine(c + QPointF(0, -disc.height() * 0.26), c + QPointF(0, disc.height() * 0.06));
            painter.drawPoint(c + QPointF(0, disc.height() * 0.24));
            break;
        }
    }
    painter.restore();
}

}  // namespace tandrell::chat::screens
