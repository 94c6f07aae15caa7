// Account, session and push-token endpoints.
#include "endpoint_families.h"

#include <QStringList>

#include <algorithm>

namespace tandrell::testkit {

namespace {

// An empty language or country is answered as JSON null, not as an empty string. The password and
// push tokens are left out of this view.
Json clientJson(const Account& account) {
    return Json{{"id", account.id},
                {"name", account.name.toStdString()},
                {"email", account.email.toStdString()},
                {"isEmailVerified", account.isEmailVerified},
                {"profilePicture", account.profilePicture},
                {"createdAt", account.createdAt.toStdString()},
                {"language", account.language.isEmpty() ? Json() : Json(account.language.toStdString())},
                {"country", account.country.isEmpty() ? Json() : Json(account.country.toStdString())},
                {"isDeveloper", account.isDeveloper}};
}

ApiReply login(ApiStore& store, const ApiCall& call) {
    Account* account = store.accountByEmail(call.text("username"));
    // An unknown address and a wrong password get the same 401, so the reply does not tell which
    // one failed. The "username" field holds the email address.
    if (account == nullptr || account->password != call.text("password")) {
        return ApiReply::message(401, QStringLiteral("Invalid credentials"));
    }
    const TokenPair tokens = store.issueTokens(account->id);
    return ApiReply::data(Json{{"id", account->id},
                               {"accessToken", tokens.accessToken.toStdString()},
                               {"refreshToken", tokens.refreshToken.toStdString()},
                               {"isEmailVerified", account->isEmailVerified}});
}

ApiReply refreshToken(ApiStore& store, const ApiCall& call) {
    const auto tokens = store.rotate(call.text("refreshToken"));
    if (!tokens) {
        return ApiReply::message(401, QStringLiteral("Refresh token invalid"));
    }
    // The answer holds both tokens, not just an access token, so a client has to replace its whole
    // stored pair.
    return ApiReply::data(Json{{"accessToken", tokens->accessToken.toStdString()},
                               {"refreshToken", tokens->refreshToken.toStdString()}});
}

ApiReply registerAccount(ApiStore& store, const ApiCall& call) {
    if (call.text("activationCode") != store.activationCode) {
        return ApiReply::message(400, QStringLiteral("Invalid activation code"));
    }
    const QString email = QStringLiteral("client%1@example.test").arg(store.now().toMSecsSinceEpoch());
    const int id = store.addAccount(email, call.text("password"), QStringLiteral("New client"));
    // A new account starts unverified, and /verifyCode later sets the flag.
    store.account(id)->isEmailVerified = false;
    return ApiReply::data(Json{{"id", id}, {"email", email.toStdString()}});
}

// The account's tokens as answered: while the store says so, every other answer in reverse order.
ApiReply pushTokensReply(ApiStore& store, const Account& account) {
    Json tokens = account.pushTokens;
    // The counter moves only while reordering is on, since && stops early otherwise. An even count
    // keeps the stored order and an odd one reverses it. Reads and updates both answer through
    // here, so they share the alternation. Only the copy is reversed.
    if (store.pushTokenSwitches.reorder && store.pushTokenAnswers++ % 2 == 1) {
        std::reverse(tokens.begin(), tokens.end());
    }
    return ApiReply::data(tokens);
}

// One line per token for the verbose output; a token shows only its end.
QString describeTokens(const Account& account) {
    QStringList entries;
    for (const Json& token : account.pushTokens) {
        const std::string text = token.value("token", std::string());
        // The length check comes first because size() - 8 would wrap around for a shorter text and
        // make substr() throw. A 12-character "abcdefghijkl" is shown as "efghijkl".
        const std::string tail = text.size() <= 8 ? text : text.substr(text.size() - 8);
        // The three strings go in through a single arg() call, so a percent sign inside a token is
        // not taken for a later placeholder.
        entries << QStringLiteral("%1 token=...%2 deviceId=%3")
                       .arg(QString::fromStdString(token.value("type", std::string())),
                            QString::fromStdString(tail),
                            QString::fromStdString(token.value("deviceId", std::string("none"))));
    }
    return QStringLiteral("push tokens of client %1: [%2]")
        .arg(account.id)
        .arg(entries.join(QStringLiteral(", ")));
}

// Merges the sent list into the stored one: stored tokens survive unless they are named in
// removeTokens or sent again, and the sent ones follow at the end. With A, B, C stored, A removed
// and B, D sent, the result is C, B, D. Both refusals come before any change, so a rejected call
// leaves the account as it was.
ApiReply setPushTokens(ApiStore& store, const ApiCall& call) {
    Account& account = *store.account(*call.clientId);
    const Json& tokens = call.member("pushMessageTokens");
    if (!tokens.is_array()) {
        throw BadInput{QStringLiteral("pushMessageTokens must be a list")};
    }
    // While this switch is on, a single entry with a deviceId refuses the whole list.
    if (store.pushTokenSwitches.rejectDeviceIds &&
        std::any_of(tokens.begin(), tokens.end(), [](const Json& t) { return t.contains("deviceId"); })) {
        return ApiReply::message(400, QStringLiteral("Unknown token member deviceId"));
    }
    Json kept = Json::array();
    const Json remove = call.body.value("removeTokens", Json::array());
    for (const Json& token : account.pushTokens) {
        bool drop = false;
        for (const Json& gone : remove) {
            // removeTokens holds bare token values, not objects, so each is compared with the
            // stored entry's "token" member.
            drop = drop || gone == token.value("token", Json());
        }
        for (const Json& incoming : tokens) {
            // A token sent again drops its stored entry, so the new members replace the old ones
            // instead of leaving a duplicate.
            drop = drop || incoming.value("token", Json()) == token.value("token", Json());
        }
        if (!drop) {
            kept.push_back(token);
        }
    }
    for (const Json& incoming : tokens) {
        Json token = incoming;
        // Fills in isPushKit when it is absent, so each entry stored here has the member;
        // everything else is kept as sent.
        token["isPushKit"] = incoming.value("isPushKit", false);
        kept.push_back(token);
    }
    account.pushTokens = kept;
    // The note callback may be unset, so it is tested before the text is built.
    if (call.note) {
        call.note(describeTokens(account));
    }
    return pushTokensReply(store, account);
}

ApiReply uploadProfilePicture(ApiStore& store, const ApiCall& call) {
    for (const auto& part : call.request.parts) {
        // Other form fields, and a profilePicture field without a file name, are skipped. The
        // first part that fits is stored and answered.
        if (part.name != QLatin1String("profilePicture") || !part.fileName) {
            continue;
        }
        const int serial = ++store.uploads;
        // For client 7 and serial 3 this gives profile-7-3.jpg with the switch on and
        // profile-7.jpg with it off. In the second case a new upload replaces the bytes under an
        // unchanged address. The serial counts uploads either way.
        const QString name = store.pictureSwitches.newAddressEachUpload
                                 ? QStringLiteral("profile-%1-%2.jpg").arg(*call.clientId).arg(serial)
                                 : QStringLiteral("profile-%1.jpg").arg(*call.clientId);
        const QString path = QStringLiteral("/files/") + name;
        // The key is the full request path, the same string that servedFile() looks up, so the two
        // must keep the same "/files/" form.
        store.files[path] = part.bytes;
        const Json picture{{"uploadedFileName", name.toStdString()},
                           {"originalFileName", part.fileName->toStdString()},
                           {"fileUrl", call.absoluteAddress(path).toStdString()}};
        // The picture is saved before the reply shape is chosen, so /getClient shows it even when
        // the upload is answered with an empty object.
        store.account(*call.clientId)->profilePicture = picture;
        switch (store.pictureSwitches.uploadReply) {
            case ProfilePictureSwitches::UploadReply::picture:
                return ApiReply::data(picture);
            case ProfilePictureSwitches::UploadReply::wrapped:
                return ApiReply::data(Json{{"profilePicture", picture}});
            case ProfilePictureSwitches::UploadReply::empty:
                return ApiReply::data(Json::object());
        }
    }
    return ApiReply::message(400, QStringLiteral("profilePicture missing"));
}

ApiReply servedFile(ApiStore& store, const ApiCall& call) {
    const QString& path = call.request.path;
    const auto file = store.files.find(path);
    // failingFile gets the same 404 as an absent file even though its bytes are stored, which lets
    // a download fail after a successful upload.
    if (file == store.files.end() || path == store.pictureSwitches.failingFile) {
        return ApiReply::message(404, QStringLiteral("No such file"));
    }
    ApiReply reply;
    reply.body = file->second;
    const auto type = store.fileTypes.find(path);
    // Uploads record no type here, so a path without an entry in fileTypes is served as JPEG.
    reply.contentType = type == store.fileTypes.end() ? QByteArray("image/jpeg") : type->second;
    return reply;
}

}  // namespace

void registerAccountEndpoints(ApiRouter& router, ApiStore& store) {
    // The handlers keep this pointer, so the store must outlive every call the router makes to
    // them.
    auto* s = &store;
    // Routes added with a final false never read c.clientId. The handlers that dereference it do
    // so without a check and are all added without that argument, so a new handler that needs the
    // client belongs with them.
    router.add(
        "POST", "/login", [s](const ApiCall& c) { return login(*s, c); }, false);
    router.add(
        "POST", "/refreshToken", [s](const ApiCall& c) { return refreshToken(*s, c); }, false);
    router.add(
        "POST", "/register", [s](const ApiCall& c) { return registerAccount(*s, c); }, false);
    // Echoes the address without looking it up, so the answer is the same whether or not an
    // account exists.
    router.add(
        "POST", "/requestPasswordReset",
        [](const ApiCall& c) {
            return ApiReply::data(Json{{"email", c.text("email").toStdString()}});
        },
        false);
    router.add(
        "POST", "/resetPassword",
        [s](const ApiCall& c) {
            Account* account = s->accountByEmail(c.text("email"));
            // The account test must come first, as the code below it writes through the pointer.
            // An unknown address and a wrong code share one reply.
            if (account == nullptr || c.text("passwordResetCode") != s->passwordResetCode) {
                return ApiReply::message(400, QStringLiteral("Invalid reset code"));
            }
            account->password = c.text("newPassword");
            return ApiReply::data(Json{{"reset", true}});
        },
        false);
    router.add("GET", "/getClient",
               [s](const ApiCall& c) { return ApiReply::data(clientJson(*s->account(*c.clientId))); });
    // Creates no code: /verifyCode compares against the value held in the store, whether or not
    // this was called before.
    router.add("POST", "/requestVerificationCode", [](const ApiCall&) {
        return ApiReply::data(Json{{"sent", true}});
    });
    router.add("POST", "/verifyCode", [s](const ApiCall& c) {
        if (c.integer("code") != s->verificationCode) {
            return ApiReply::message(400, QStringLiteral("Invalid code"));
        }
        s->account(*c.clientId)->isEmailVerified = true;
        return ApiReply::data(Json{{"verified", true}});
    });
    router.add("GET", "/deleteAccount", [s](const ApiCall& c) {
        s->removeAccount(*c.clientId);
        return ApiReply::data(Json{{"deleted", true}});
    });
    router.add("POST", "/updateClientProfilePicture",
               [s](const ApiCall& c) { return uploadProfilePicture(*s, c); });
    // Registered by prefix because the file names vary with client and upload; the handler then
    // needs an exact match on the whole path.
    router.addPrefix(
        "GET", "/files/", [s](const ApiCall& c) { return servedFile(*s, c); }, false);
    router.add("GET", "/getPushMessageTokens",
               [s](const ApiCall& c) { return pushTokensReply(*s, *s->account(*c.clientId)); });
    router.add("POST", "/setPushMessageTokens", [s](const ApiCall& c) { return setPushTokens(*s, c); });
}

}  // namespace tandrell::testkit
