/*
 * Runs TranslationsDelegate against a local server, a temporary folder and a clock that stands
 * still until a test moves it. A load takes its tables from memory, then from a fresh cache file,
 * then from the server; if the fetch fails, a stale file is used, and after that the built-in
 * table. From the tables it picks one for the locale and lays it over the built-in entries. The
 * memory cache and a running fetch are shared between delegates, so tests must reset the cache to
 * reach the file or the server again.
 */
#include "shell/i18n/translations_delegate.h"
#include "api_server.h"
#include "shell/i18n/fallback_translations.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

namespace tandrell::shell {
namespace {

using Json = core::models::Json;
using std::chrono::hours;

class TranslationsDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        ASSERT_TRUE(folder.isValid());
        // The memory cache outlives the delegates that filled it. Without the reset, tables from
        // an earlier test would be served and the request counts would be too low.
        TranslationsDelegate::resetMemoryCache();
        FallbackTranslations::preload();
        // The tables differ so that a text shows its source: de_AT lacks trayQuit, fr lacks
        // appName, and de has both.
        server.store().localeTables = {{"de_AT", {{"appName", "Tandrell AT"}}},
                                       {"de", {{"appName", "Tandrell DE"}, {"trayQuit", "Beenden"}}},
                                       {"fr", {{"trayQuit", "Quitter {n}"}}}};
    }

    TranslationsDelegate::Options options(
        QString address = {}, std::chrono::milliseconds timeout = TranslationsDelegate::kFetchTimeout) {
        TranslationsDelegate::Options options;
        options.fetchTimeout = timeout;
        // An empty address stands for the test server, so a test that wants an address without a
        // server has to pass the bare path.
        options.address = address.isEmpty() ? server.baseUrl() + QStringLiteral("/getLocales") : address;
        options.supportDirectory = folder.path();
        // The clock reads now at each call, so moving it also affects a delegate that already
        // exists.
        options.clock = [this] {
            return now;
        };
        return options;
    }

    TranslationsDelegate delegate(QString address = {},
                                  std::chrono::milliseconds timeout = TranslationsDelegate::kFetchTimeout) {
        return TranslationsDelegate(options(std::move(address), timeout), logger);
    }

    // Each load uses a new delegate, so whatever a second load finds without a request came from
    // the shared memory cache or the file. The loader must live until waitFor returns, because a
    // load whose delegate is gone ends in OwnerGone.
    std::shared_ptr<const Translations> load(const char* locale) {
        TranslationsDelegate loader = delegate();
        return tandrell::testkit::waitFor(loader.load(LocaleId::parse(locale)));
    }

    // Counts over the whole test, not since the last load, so a second fetch shows as 2.
    std::size_t fetches() const { return server.requestsTo(QStringLiteral("/getLocales")).size(); }
    QString cacheFile() const { return folder.filePath(QStringLiteral("locales_cache/locales_v2.json")); }

    // A cache file holding `tables`, last written `age` before now.
    void writeCache(const Json& tables, std::chrono::system_clock::duration age) {
        QDir().mkpath(folder.filePath(QStringLiteral("locales_cache")));
        QFile file(cacheFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(tables.dump()));
        file.flush();  // nothing is written after the time is set
        // The age counts from the test's clock, not from the real time. With now moved four hours
        // ahead and an age of four hours, the file's time is the moment the test began.
        const auto when =
            std::chrono::duration_cast<std::chrono::milliseconds>((now - age).time_since_epoch());
        // Qt can set the time only while the file is open, so this comes before the file closes at
        // the end of the function.
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(when.count()),
                                     QFileDevice::FileModificationTime));
    }

    bool logged(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    testkit::ApiServer server;
    QTemporaryDir folder;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::vector<std::string> lines;
    core::LoggerRepository logger{[this](std::string_view line) {
        lines.emplace_back(line);
    }};
};

TEST_F(TranslationsDelegateTest, ServerTablesWinOverTheBuiltInTableAndAreWrittenToTheFile) {
    // The server has no fr_FR table, so the language alone, fr, finds one.
    const auto translations = load("fr_FR");
    EXPECT_EQ(translations->translate("trayQuit", TranslationParams{{"n", "!"}}), "Quitter !");
    EXPECT_EQ(translations->translate("appName"), "Tandrell") << "built-in entries stay below";
    EXPECT_EQ(translations->translate("neverDefined"), "neverDefined");
    EXPECT_EQ(fetches(), 1u);
    const auto request = server.requestsTo(QStringLiteral("/getLocales")).front();
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    // The tables are requested without credentials.
    EXPECT_FALSE(request.header("Authorization").has_value());
    ASSERT_TRUE(QFile::exists(cacheFile()));
    QFile file(cacheFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the whole payload, not just the French table that was asked for, so a later
    // load in another language can use it.
    EXPECT_EQ(Json::parse(file.readAll().toStdString())["de"]["trayQuit"], "Beenden");
}

TEST_F(TranslationsDelegateTest, OnlyTheFirstNonEmptyCandidateTableIsUsed) {
    auto translations = load("de_AT");
    EXPECT_EQ(translations->translate("appName"), "Tandrell AT");
    // The de_AT table is not empty, so the search ends there. Its missing key goes straight to the
    // built-in "Quit", although de has "Beenden".
    EXPECT_EQ(translations->translate("trayQuit"), "Quit") << "the de table is not merged in";

    // An empty table counts as none, so the search goes on to de. Both caches have to go first, or
    // the load would still see the old de_AT entry.
    server.store().localeTables["de_AT"] = Json::object();
    TranslationsDelegate::resetMemoryCache();
    QFile::remove(cacheFile());
    translations = load("de_AT");
    EXPECT_EQ(translations->translate("trayQuit"), "Beenden");
    EXPECT_EQ(load("de")->translate("appName"), "Tandrell DE");
}

TEST_F(TranslationsDelegateTest, MemoryCacheServesLoadsWithinItsLifetime) {
    // This load stores the tables of all languages, which is why the French one two hours later
    // needs no request.
    load("de");
    now += hours(2);
    load("fr");
    EXPECT_EQ(fetches(), 1u);
    now += hours(2);  // four hours after the tables were taken; the file is as old
    // The first load wrote the file at the real time, while the test's clock has moved. Rewriting
    // it fixes its age at exactly four hours, so neither the memory nor the file is fresh and a
    // second request follows.
    writeCache(server.store().localeTables, hours(4));
    load("fr");
    EXPECT_EQ(fetches(), 2u);
}

TEST_F(TranslationsDelegateTest, AFreshCacheFileIsUsedWithoutARequest) {
    // This text exists only in the file, so finding it shows the source, and the count of 0 shows
    // that the server was not asked.
    writeCache({{"fr", {{"trayQuit", "Depuis le fichier"}}}}, hours(2));
    EXPECT_EQ(load("fr")->translate("trayQuit"), "Depuis le fichier");
    EXPECT_EQ(fetches(), 0u);
}

TEST_F(TranslationsDelegateTest, AStaleCacheFileIsRefetchedAndUsedOnlyWhenTheFetchFails) {
    writeCache({{"fr", {{"trayQuit", "Ancien"}}}}, hours(4));
    // The server's text wins over the stale file. No parameters are given, so {n} stays as it is.
    EXPECT_EQ(load("fr")->translate("trayQuit"), "Quitter {n}");
    EXPECT_EQ(fetches(), 1u);

    TranslationsDelegate::resetMemoryCache();
    // The successful load above replaced the file with fresh tables and filled the memory cache.
    // Both are put back to the stale state, or the next load would not reach the failing server.
    writeCache({{"fr", {{"trayQuit", "Ancien"}}}}, hours(4));
    server.script(QStringLiteral("/getLocales"), {testkit::ApiReply::message(503, QStringLiteral("down"))});
    EXPECT_EQ(load("fr")->translate("trayQuit"), "Ancien");
    EXPECT_TRUE(logged("Error loading locales: Failed to load locales: 503"));
    EXPECT_TRUE(logged("Using stale file cache after fetch failure"));
}

TEST_F(TranslationsDelegateTest, WithoutServerOrFileTheBuiltInTableThenTheKeyItself) {
    // Of the three flags in each entry, the first leaves a request unanswered, the second drops
    // its connection and the third holds it until releaseHeld.
    const std::vector<std::pair<const char*, testkit::ScriptedFailure>> failures = {
        {"status 500",
         {testkit::ApiReply::message(500, QStringLiteral("boom")), {}, false, false, false, -1}},
        // Every attempt is dropped: the network layer resends a request once on a closed connection.
        {"dropped connection", {std::nullopt, {}, false, true, false, -1}},
        {"payload no object",
         {testkit::ApiReply::json(200, Json{{"data", Json::array()}}), {}, false, false, false, -1}},
    };
    for (const auto& [name, failure] : failures) {
        SCOPED_TRACE(name);
        // Each round must start without tables in memory and without the script of the round
        // before.
        TranslationsDelegate::resetMemoryCache();
        server.clearScripts();
        server.script(QStringLiteral("/getLocales"), failure);
        const auto translations = load("fr");
        EXPECT_EQ(translations->translate("trayQuit"), "Quit");
        EXPECT_EQ(translations->translate("missingEverywhere"), "missingEverywhere");
        // A failed fetch must not leave a file, since the next round would then find tables there
        // instead of falling back to the built-in ones.
        EXPECT_FALSE(QFile::exists(cacheFile()));
    }
    // The reply has status 200, but its data is a list, so it is the decoding that refuses it. The
    // load treats this like a failed request.
    EXPECT_TRUE(logged("Invalid locales payload root: array"));
}

TEST_F(TranslationsDelegateTest, AnAddressWithoutServerFailsLikeAnyFetch) {
    TranslationsDelegate loader = delegate(QStringLiteral("/getLocales"));
    // The failure does not reach the caller: load still gives translations, and only the log tells
    // of the error.
    const auto translations = tandrell::testkit::waitFor(loader.load(LocaleId::parse("de")));
    EXPECT_EQ(translations->translate("appName"), "Tandrell");
    EXPECT_TRUE(logged("Error loading locales: "));
}

TEST_F(TranslationsDelegateTest, AServerThatNeverAnswersTimesOutToTheBuiltInTable) {
    server.script(QStringLiteral("/getLocales"), {std::nullopt, {}, true, false, false, -1});
    // The short limit replaces the default one, so the test does not have to wait for the full
    // fetch timeout.
    TranslationsDelegate loader = delegate({}, std::chrono::milliseconds(150));
    const auto translations = tandrell::testkit::waitFor(loader.load(LocaleId::parse("de")));
    EXPECT_EQ(translations->translate("trayQuit"), "Quit");
    EXPECT_TRUE(logged("Error loading locales: "));
}

// Answers every request with a 200 whose body never ends: one byte now and then, so the connection is never
// idle for long.
class TricklingServer : public QObject {
public:
    TricklingServer() {
        // No port is given, so the system picks a free one, and address() reads it back.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so they are
            // taken until none is left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // The socket belonged to server_ until now. As a child of this object it is
                // deleted after the members are gone, so the pointers in sockets_ stay valid for
                // as long as drip_ runs.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // The header promises 1,000,000 bytes. At one byte every 10 ms the body would
                    // take close to three hours, far beyond the 200 ms limit of the test.
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        "Content-Length: 1000000\r\n\r\n{");
                });
                sockets_.push_back(socket);
            }
        });
        QObject::connect(&drip_, &QTimer::timeout, this, [this] {
            for (QTcpSocket* socket : sockets_) {
                // A space is valid between JSON tokens, so the body is never wrong, only
                // unfinished. Each byte would also restart a limit that measured idle time alone.
                socket->write(" ");
            }
        });
        drip_.start(10);
    }
    QString address() const {
        return QStringLiteral("http://127.0.0.1:%1/getLocales").arg(server_.serverPort());
    }

private:
    QTcpServer server_;
    QTimer drip_;
    std::vector<QTcpSocket*> sockets_;
};

TEST_F(TranslationsDelegateTest, TheLimitCoversTheWholeFetchOfABodyThatNeverEnds) {
    TricklingServer trickling;
    TranslationsDelegate loader = delegate(trickling.address(), std::chrono::milliseconds(200));
    const auto translations = tandrell::testkit::waitFor(loader.load(LocaleId::parse("de")));
    EXPECT_EQ(translations->translate("trayQuit"), "Quit");
    // The message names the limit for the whole fetch, which sets this case apart from a network
    // error.
    EXPECT_TRUE(logged("Error loading locales: the locales fetch timed out after 200ms"));
}

TEST_F(TranslationsDelegateTest, DeprecatedSubtagsFindTheTableOfTheCurrentOne) {
    // There is a table for he but none for iw, so looking up the old subtag unchanged would give
    // the built-in "Quit".
    server.store().localeTables["he"] = {{"trayQuit", "יציאה"}};
    EXPECT_EQ(load("iw_IL")->translate("trayQuit"), QString::fromUtf8("יציאה"));
}

TEST_F(TranslationsDelegateTest, ABodyWithoutEnvelopeAndTablesAsJsonTextAreRead) {
    // The locales stand at the root instead of under "data", and the German table is itself JSON
    // text, so both shorter forms are read in one load.
    const Json body = {{"de", R"({"appName": "Aus Text"})"}};
    server.script(QStringLiteral("/getLocales"), {testkit::ApiReply::json(200, body)});
    EXPECT_EQ(load("de")->translate("appName"), "Aus Text");
}

TEST_F(TranslationsDelegateTest, AnInvalidCacheFileIsDeletedAndTheTablesFetched) {
    QDir().mkpath(folder.filePath(QStringLiteral("locales_cache")));
    QFile file(cacheFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[not an object]");
    // Closing writes the buffered text to disk, so the loader, which opens the file by its path,
    // sees all of it.
    file.close();
    EXPECT_EQ(load("de")->translate("appName"), "Tandrell DE");
    // The broken file does not end the load: one request follows, and its tables are used.
    EXPECT_EQ(fetches(), 1u);
    EXPECT_TRUE(logged("Cached locales file invalid, refetching: "));
}

// Text nested far deeper than any reader may go fails to decode like any other broken text.
TEST_F(TranslationsDelegateTest, PayloadsAndCacheFilesNestedBeyondTheLimitAreUnreadable) {
    constexpr int kDepth = 100'000;
    const QByteArray deep = QByteArray(kDepth, '[') + QByteArray(kDepth, ']');
    // Sets the body as raw bytes, so the nested text goes out as it is without first being built
    // as a JSON value.
    const auto reply = [](QByteArray body) {
        testkit::ApiReply answer;
        answer.body = std::move(body);
        return testkit::ScriptedFailure{answer, {}, false, false, false, -1};
    };
    struct Case {
        const char* label;
        std::optional<testkit::ScriptedFailure> server;  // none: the double's own tables
        QByteArray cacheFile;                            // empty: none
        const char* appName;
        const char* logLine;
    };
    // The expected appName shows where each load ended. A deep table text spoils only the German
    // entry of a readable payload, so the built-in name is used. A deep file leads to a fetch,
    // which gives "Tandrell DE"; with the server down, the unreadable file cannot serve as a stale
    // copy either.
    const Case cases[] = {
        {"deep body",
         reply(deep),
         {},
         "Tandrell",
         "Error loading locales: JSON nested deeper than 128 levels"},
        {"deep data",
         reply("{\"data\":" + deep + "}"),
         {},
         "Tandrell",
         "Error loading locales: JSON nested deeper than 128 levels"},
        {"deep table text",
         reply("{\"data\":{\"de\":\"" + deep + "\"}}"),
         {},
         "Tandrell",
         "Could not decode nested locale JSON string: JSON nested deeper than 128 levels"},
        {"deep cache file", std::nullopt, "{\"de\":" + deep + "}", "Tandrell DE",
         "Cached locales file invalid, refetching: JSON nested deeper than 128 levels"},
        {"deep cache file, server down",
         testkit::ScriptedFailure{
             testkit::ApiReply::message(503, QStringLiteral("down")), {}, false, false, false, -1},
         deep, "Tandrell", "Cached locales file invalid, refetching: JSON nested deeper than 128 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TranslationsDelegate::resetMemoryCache();
        server.clearScripts();
        // Several cases expect the same message, so a line left from an earlier case would satisfy
        // the check.
        lines.clear();
        // A fetch that worked in an earlier case leaves a fresh file, which would keep the next
        // case from asking the server.
        QFile::remove(cacheFile());
        if (c.server) {
            server.script(QStringLiteral("/getLocales"), *c.server);
        }
        if (!c.cacheFile.isEmpty()) {
            QDir().mkpath(folder.filePath(QStringLiteral("locales_cache")));
            // The file closes at the end of this block, before the load below reads it.
            QFile file(cacheFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.cacheFile);
        }
        EXPECT_EQ(load("de")->translate("appName"), QString::fromUtf8(c.appName));
        EXPECT_TRUE(logged(c.logLine));
    }
}

TEST_F(TranslationsDelegateTest, OverlappingLoadsShareOneRequest) {
    // Holding the reply keeps the first fetch open while the second load starts. A quick reply
    // would let the second be served from memory and prove nothing about sharing.
    server.script(QStringLiteral("/getLocales"), {std::nullopt, {}, false, false, true});
    TranslationsDelegate first = delegate();
    TranslationsDelegate second = delegate();
    auto firstLoad = first.load(LocaleId::parse("de"));
    auto secondLoad = second.load(LocaleId::parse("fr"));
    QSignalSpy held(&server, &testkit::ApiServer::requestHeld);
    // The count is looked at first because wait() notices only signals that arrive while it runs.
    ASSERT_TRUE(held.count() > 0 || held.wait(5000));
    server.releaseHeld(QStringLiteral("/getLocales"));
    // Both loads read from the same payload but pick their own tables, German here and French in
    // the next check.
    EXPECT_EQ(tandrell::testkit::waitFor(std::move(firstLoad))->translate("appName"), "Tandrell DE");
    EXPECT_EQ(tandrell::testkit::waitFor(std::move(secondLoad))->translate("trayQuit"), "Quitter {n}");
    EXPECT_EQ(fetches(), 1u);
}

TEST_F(TranslationsDelegateTest, ALoaderWhoseSharedFetchLostItsStarterFetchesForItself) {
    server.script(QStringLiteral("/getLocales"), {std::nullopt, {}, false, false, true});
    // Held by pointer so that the delegate can be destroyed while its request is still open.
    auto starter = std::make_unique<TranslationsDelegate>(options(), logger);
    TranslationsDelegate other = delegate();
    auto starterLoad = starter->load(LocaleId::parse("de"));
    auto otherLoad = other.load(LocaleId::parse("fr"));
    QSignalSpy held(&server, &testkit::ApiServer::requestHeld);
    ASSERT_TRUE(held.count() > 0 || held.wait(5000));
    // The order matters: the starter goes while its reply is held, so the fetch the other load is
    // waiting for can no longer finish.
    starter.reset();
    EXPECT_THROW(tandrell::testkit::waitFor(std::move(starterLoad)), platform::async::OwnerGone);
    server.releaseHeld(QStringLiteral("/getLocales"));
    EXPECT_EQ(tandrell::testkit::waitFor(std::move(otherLoad))->translate("trayQuit"), "Quitter {n}")
        << "the other loader got what its gone starter left, not tables of its own";
    // One request came from the starter and one from the other loader, which began again instead
    // of falling back to the built-in table.
    EXPECT_EQ(fetches(), 2u);
}

TEST_F(TranslationsDelegateTest, AFileThatCannotBeWrittenStillLeavesTheFetchedTablesInUse) {
    // A plain file where the cache folder should be.
    QFile blocker(folder.filePath(QStringLiteral("locales_cache")));
    // Opening for writing creates the file, and a folder of the same name can then not be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The fetched tables are used although saving them fails; the failure appears only in the log.
    EXPECT_EQ(load("de")->translate("trayQuit"), "Beenden");
    EXPECT_TRUE(logged("Could not write locales file cache: "));
}

}  // namespace
}  // namespace tandrell::shell
