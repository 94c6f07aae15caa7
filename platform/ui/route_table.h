#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace platform::ui {

// How a page enters: at once, or sliding in from the right while the page below shifts left.
enum class Transition { none, slide };
// How long the slide takes unless the view is told otherwise.
inline constexpr std::chrono::milliseconds kSlideDuration{400};

// What a page factory is given: the location it was opened at and the navigation's extra value.
struct RouteContext {
    QString path;
    QVariant extra;
};

// Builds the page of one route; the router's view owns the result.
using PageFactory = std::function<QWidget*(const RouteContext&)>;
// Builds a frame around `content` (the frame's own page stack) and returns the frame; returning
// `content` itself shows the child unchanged.
using ShellFactory = std::function<QWidget*(QWidget* content)>;

// A frame that pages sit in. An empty parent is the outermost frame.
struct ShellDefinition {
    QString id;
    QString parent;
    ShellFactory build;
};

struct RouteDefinition {
    QString path;
    QString name;   // empty when the route has none
    QString shell;  // empty: directly in the outermost frame
    Transition transition = Transition::none;
    PageFactory build;
};

// The route table: one outermost frame, nested frames, and paths with their frame.
class RouteTable {
public:
    // The outermost frame; an empty factory shows its child unchanged.
    void setRootFrame(ShellFactory build) { rootFrame_ = std::move(build); }
    void addShell(ShellDefinition shell) { shells_.push_back(std::move(shell)); }
    void addRoute(RouteDefinition route) { routes_.push_back(std::move(route)); }

    const ShellFactory& rootFrame() const { return rootFrame_; }
    const std::vector<RouteDefinition>& routes() const { return routes_; }
    const RouteDefinition* route(const QString& path) const;
    const RouteDefinition* routeNamed(const QString& name) const;
    const ShellDefinition* shell(const QString& id) const;
    // The frames of a route from the outermost nested one inwards (the outermost frame itself left
    // out); throws std::invalid_argument for an unknown frame or a cycle.
    std::vector<QString> shellChain(const RouteDefinition& route) const;

private:
    ShellFactory rootFrame_;
    std::vector<ShellDefinition> shells_;
    std::vector<RouteDefinition> routes_;
};

}  // namespace platform::ui
