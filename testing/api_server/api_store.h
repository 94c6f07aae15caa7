#pragma once

#include "recorded_request.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tandrell::testkit {

struct Account {
    int id = 0;
    QString email;
    QString name;
    QString password;
    bool isEmailVerified = true;
    bool isDeveloper = false;
    QString language;
    QString country;
    QString createdAt;
    Json profilePicture;  // ProfilePicturePayload JSON or null
    Json pushTokens = Json::array();
    Json device;  // last /updateDevice report
};

struct TokenPair {
    QString accessToken;
    QString refreshToken;
};

struct Conversation {
    int id = 0;
    QString name;
    bool isGroup = false;
    std::vector<int> clientIds;
    std::vector<int> agentIds;
    QString createdAt;
    std::map<int, bool> pinnedBy;
    std::map<int, bool> mutedBy;
    // Messages a client has not read yet; marking the conversation read clears it.
    std::map<int, int> unreadBy;
    Json profilePicture;                // a group's own ProfilePicturePayload JSON, or null
    std::map<int, Json> agentPictures;  // by agent id; agents without an entry have none
};

struct Message {
    int id = 0;
    int conversationId = 0;
    Json json;  // the GetChatMessagesItem JSON as served
    bool deleted = false;
};

struct CallRecord {
    QString callId;
    int clientId = 0;
    int conversationId = 0;
    QString callerName;
    Json json;                                         // GetCallStatus JSON as served
    std::vector<std::pair<QString, QString>> reports;  // (path, detail) of remote-control reports
};

// How the push-token endpoints misbehave, for the tests of their callers.
struct PushTokenSwitches {
    // Posts whose entries carry a "deviceId" are refused with 400, as by a server that has not learnt them.
    bool rejectDeviceIds = false;
    // Every other answer lists the tokens in reverse order.
    bool reorder = false;
};

// How the profile-picture endpoints behave, for the tests of their callers.
struct ProfilePictureSwitches {
    // What a successful upload answers in "data".
    enum class UploadReply { picture, wrapped, empty };
    UploadReply uploadReply = UploadReply::picture;
    // Every upload gets an address of its own instead of the client's one address.
    bool newAddressEachUpload = false;
    // Requests for the picture at this path ("/files/...") fail with 404.
    QString failingFile;
};

// The double's in-memory data. Time is the wall clock moved by `advance`, so tests expire tokens
// without waiting.
class ApiStore {
public:
    enum class TokenCheck { Valid, Missing, Invalid, Expired };

    static constexpr qint64 kAccessTokenLifetimeSeconds = 15 * 60;

    int addAccount(const QString& email, const QString& password, const QString& name);
    // Called with the id of every account added from now on (the demo gives each its conversations).
    std::function<void(int accountId)> accountAdded;
    Account* account(int id);
    Account* accountByEmail(const QString& email);
    void removeAccount(int id);
    // The account's name, an agent's given name, or the prefix and the id for a participant without either.
    QString nameOf(int id, const char* fallbackPrefix);
    void nameAgent(int agentId, const QString& name) { agentNames_[agentId] = name; }

    TokenPair issueTokens(int clientId);
    TokenCheck checkAccessToken(const QByteArray& authorization, int* clientId) const;
    // Rotates a refresh token: the old one stops working. Nothing when it is unknown.
    std::optional<TokenPair> rotate(const QString& refreshToken);
    void expireAccessTokens();
    // Forgets every access and refresh token of the client, as a server does when a session is revoked.
    void revokeTokens(int clientId);
    void advance(qint64 seconds) { offsetSeconds_ += seconds; }
    QDateTime now() const { return QDateTime::currentDateTimeUtc().addSecs(offsetSeconds_); }
    QString nowText() const;

    int addConversation(const QString& name, std::vector<int> clientIds, std::vector<int> agentIds,
                        bool isGroup = false);
    Conversation* conversation(int id);
    std::vector<Conversation*> conversationsOf(int clientId);

    Message& addMessage(int conversationId, Json json);
    Message* message(int id);
    std::vector<Message*> messagesOf(int conversationId);  // newest first
    Message* lastMessageOf(int conversationId);            // the newest not deleted, null without one

    CallRecord& addCall(const QString& callId, int clientId, int conversationId, const QString& callerName);
    CallRecord* call(const QString& callId);

    // How "/getChats" pages: in the order the conversations were added (what tests place), or newest last
    // message first, as the server does (the program).
    bool conversationsNewestFirst = false;

    PushTokenSwitches pushTokenSwitches;
    // Counts the answers while pushTokenSwitches.reorder is on.
    int pushTokenAnswers = 0;

    ProfilePictureSwitches pictureSwitches;
    // Uploaded files by path ("/files/..."), served at absolute addresses.
    std::map<QString, QByteArray> files;
    std::map<QString, QByteArray> fileTypes;  // by path; profile pictures have none and are JPEG
    int uploads = 0;
    int chatUploads = 0;

    QString activationCode = QStringLiteral("123456");
    QString passwordResetCode = QStringLiteral("654321");
    // Compared as a number: e-mailed as six digits with its leading zero, it travels as 48213.
    int verificationCode = 48213;
    QString verificationCodeText() const {
        return QStringLiteral("%1").arg(verificationCode, 6, 10, QLatin1Char('0'));
    }
    QString realtimeUrl = QStringLiteral("ws://127.0.0.1:0/connection/websocket");
    // The payload of GET /getLocales: locale key to table (or to a JSON text of one).
    Json localeTables = Json::object();

private:
    struct AccessToken {
        int clientId;
        QDateTime expiresAt;
    };
    std::map<int, Account> accounts_;
    std::map<int, QString> agentNames_;
    std::map<QString, AccessToken> accessTokens_;
    std::map<QString, int> refreshTokens_;
    std::map<int, Conversation> conversations_;
    std::map<int, Message> messages_;                              // a map: its elements stay where they are
    std::map<int, std::vector<Message*>> messagesByConversation_;  // oldest first
    std::map<QString, CallRecord> calls_;
    int nextId_ = 1;
    int tokenSerial_ = 0;
    qint64 offsetSeconds_ = 0;
};

}  // namespace tandrell::testkit
