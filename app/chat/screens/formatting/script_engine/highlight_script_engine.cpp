// The code highlighter's script engine, a library of its own that the chat screens load on the first code
// block: starting the program does not load the script engine and the libraries it needs.
#include "chat/screens/formatting/highlight_script.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtQml/QJSEngine>

#include <mutex>

namespace tandrell::chat::screens {
namespace {

// Hides the script compiler's log lines while any engine loads the library, passing every other category
// on. The library's own style is not ours to fix.
class QuietScriptCompiler {
public:
    QuietScriptCompiler() {
        std::lock_guard lock(mutex());
        if (depth()++ == 0)
            previous() = QLoggingCategory::installFilter(&QuietScriptCompiler::filter);
    }
    ~QuietScriptCompiler() {
        std::lock_guard lock(mutex());
        if (--depth() == 0)
            QLoggingCategory::installFilter(previous());
    }
    QuietScriptCompiler(const QuietScriptCompiler&) = delete;
    QuietScriptCompiler& operator=(const QuietScriptCompiler&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& depth() {
        static int d = 0;
        return d;
    }
    static QLoggingCategory::CategoryFilter& previous() {
        static QLoggingCategory::CategoryFilter p = nullptr;
        return p;
    }
    static void filter(QLoggingCategory* category) {
        if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0) {
            category->setEnabled(QtWarningMsg, false);
            category->setEnabled(QtInfoMsg, false);
            category->setEnabled(QtDebugMsg, false);
        } else if (previous()) {
            previous()(category);
        }
    }
};

class ScriptEngine final : public HighlightScript {
public:
    bool load(const QString& path) override {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QString source = QString::fromUtf8(file.readAll());
        // The library looks for a browser's global object to register itself on; it announces the end of its
        // version's support on the console at every call, which stays quiet.
        engine_.evaluate(
            QStringLiteral("var self = this; var console = { log: function() {}, warn: function() {}, error: "
                           "function() {} };"));
        QJSValue result;
        {
            const QuietScriptCompiler quiet;
            result = engine_.evaluate(source, path);
        }
        QJSValue hljs = engine_.globalObject().property(QStringLiteral("hljs"));
        if (result.isError() || !hljs.isObject())
            return false;
        // The engine compiles the library's functions at their first call; one small run here keeps that cost
        // out of the first block's time.
        hljs.property(QStringLiteral("highlight"))
            .callWithInstance(hljs,
                              {QStringLiteral("javascript"), QStringLiteral("var a = [1, 'b']; // c"), true});
        return !engine_.isInterrupted();
    }

    std::optional<QString> colour(const QString& language, const QString& code) override {
        QJSValue hljs = engine_.globalObject().property(QStringLiteral("hljs"));
        // getLanguage looks names up lower-cased and then by alias.
        if (!hljs.property(QStringLiteral("getLanguage")).callWithInstance(hljs, {language}).toBool())
            return std::nullopt;
        const QJSValue result =
            hljs.property(QStringLiteral("highlight")).callWithInstance(hljs, {language, code, true});
        if (engine_.isInterrupted() || result.isError() || !result.isObject())
            return std::nullopt;
        return result.property(QStringLiteral("value")).toString();
    }

    void interrupt() override { engine_.setInterrupted(true); }

private:
    QJSEngine engine_;
};

}  // namespace
}  // namespace tandrell::chat::screens

extern "C" __attribute__((visibility("default"))) tandrell::chat::screens::HighlightScript*
tandrell_highlight_script_create() {
    return new tandrell::chat::screens::ScriptEngine;
}
