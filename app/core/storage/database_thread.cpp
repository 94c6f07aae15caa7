#include "core/storage/database_thread.h"

namespace tandrell::core {

DatabaseThread::DatabaseThread() : worker_(std::make_unique<QObject>()) {
    thread_.setObjectName(QStringLiteral("hydrated-storage"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

DatabaseThread::~DatabaseThread() {
    // Queued behind every earlier job, so none of them is dropped.
    QThread* thread = &thread_;
    post([thread] { thread->quit(); });
    thread_.wait();
    worker_.reset();
}

void DatabaseThread::post(std::function<void()> job) {
    QMetaObject::invokeMethod(worker_.get(), std::move(job), Qt::QueuedConnection);
}

}  // namespace tandrell::core
