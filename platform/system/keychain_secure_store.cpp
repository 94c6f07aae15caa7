/*
 * Keeps secrets in the system's credential store through QtKeychain jobs. Each operation builds
 * its own job, waits for it in run and only then looks at the job's error, so concurrent
 * operations share nothing but the service name. A missing entry is an ordinary outcome for read
 * and remove; other errors become SecureStoreError.
 */
#include "platform/system/keychain_secure_store.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>

#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>

#include <memory>
#include <utility>

namespace platform::system {
namespace {

// Deletion is left to the event loop, so a job still emitting its signal is not destroyed under
// itself.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <class JobType>
std::unique_ptr<JobType, JobDeleter> makeJob(const QString& service, const QString& key) {
    std::unique_ptr<JobType, JobDeleter> job(new JobType(service));
    // Otherwise the job would delete itself after finishing, while the caller still reads its
    // error and text and the pointer deletes it again.
    job->setAutoDelete(false);
    // Never keep a secret in a plain settings file when the credential store is missing.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    co_await run(*job);
    // None means no entry, which callers can tell from a stored empty string.
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        fail("read", key, *job);
    }
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(value);
    co_await run(*job);
    if (job->error() != QKeychain::NoError) {
        fail("write", key, *job);
    }
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    co_await run(*job);
    // Removing what is not there counts as done.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        fail("delete", key, *job);
    }
}

// The caller must keep the job alive until this returns. The lambda may refer to the local promise
// because the coroutine stays suspended, with its locals intact, until finished arrives.
QCoro::Task<void> KeychainSecureStore::run(QKeychain::Job& job) {
    // Connected before the job starts, so a job that finishes at once is not missed.
    QPromise<void> finished;
    QFuture<void> done = finished.future();
    finished.start();
    QObject::connect(&job, &QKeychain::Job::finished, &job, [&finished] { finished.finish(); });
    job.start();
    co_await done;
}

void KeychainSecureStore::fail(const char* operation, const QString& key, const QKeychain::Job& job) {
    const char* reason = job.error() == QKeychain::NoBackendAvailable ? "the secure store is not available"
                         : job.error() == QKeychain::AccessDenied ? "access to the secure store was denied"
                                                                  : "the secure store failed";
    // The four texts are filled in together, so a key containing "%3" is not expanded again. The
    // message names the key but not the value.
    throw SecureStoreError(QStringLiteral("Could not %1 \"%2\": %3 (%4)")
                               .arg(QLatin1String(operation), key, QLatin1String(reason), job.errorString())
                               .toStdString());
}

}  // namespace platform::system
