#pragma once

#include "core/api/auth_repository.h"
#include "core/api/connectivity_service.h"
#include "core/api/dio_client.h"
#include "core/api/session_hooks.h"
#include "core/logging/logger_repository.h"
#include "testing/api_server/api_server.h"
#include "testing/support/scripted_reachability.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tandrell::testkit {

// The real client stack (DioClient with its request pipeline and error step, AuthRepository) against the
// in-process API double, with a scripted network and session hooks the test fills in. Every line the logger
// writes is kept in `lines`. Fixtures of the API client and of the session holder both derive from it;
// link tandrell_api_double and app_core.
struct ApiStack {
    ApiStack()
        : logger([this](std::string_view line) { lines.emplace_back(line); }),
          reachability(std::make_shared<ScriptedReachability>()),
          connectivity(std::make_shared<core::ConnectivityService>(*reachability)),
          hooks(std::make_shared<core::SessionHooks>()),
          client(logger, connectivity, hooks),
          repository(client, logger) {}

    // Starts the double on a free port and points the client at it; false when it could not listen.
    bool startServer() {
        if (server.start() == 0) {
            return false;
        }
        client.updateBaseUrl(server.baseUrl());
        return true;
    }

    // The next `times` requests to `path` get `reply` instead of the double's own answer.
    void answer(const QString& path, ApiReply reply, int times = 1) {
        ScriptedFailure failure;
        failure.reply = std::move(reply);
        failure.times = times;
        server.script(path, failure);
    }

    template <class T>
    static T run(QCoro::Task<T> task) {
        return tandrell::testkit::waitFor(std::move(task));
    }

    // The failure of a task that must fail.
    template <class T>
    static std::exception_ptr failureOf(QCoro::Task<T> task) {
        try {
            run(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the call succeeded";
        return std::make_exception_ptr(std::logic_error("the call succeeded"));
    }

    static bool waitUntil(const std::function<bool()>& condition) {
        return tandrell::testkit::waitUntil(condition);
    }

    bool logged(const std::string& part) const {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> lines;
    core::LoggerRepository logger;
    std::shared_ptr<ScriptedReachability> reachability;
    std::shared_ptr<core::ConnectivityService> connectivity;
    std::shared_ptr<core::SessionHooks> hooks;
    ApiServer server;
    core::DioClient client;
    core::AuthRepository repository;
};

}  // namespace tandrell::testkit
