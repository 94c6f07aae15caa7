#pragma once

#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::rtc {
class VideoRenderer;
}  // namespace platform::rtc

namespace tandrell::calls {

// The remote video: one tile per renderer, two per row without spacing, the rows sharing the height, each
// frame fitted inside its tile. Rebuilt only when it is given another set of renderers.
class CallVideoGrid : public QWidget {
    Q_OBJECT
public:
    using Renderers = std::map<std::string, std::shared_ptr<platform::rtc::VideoRenderer>>;

    explicit CallVideoGrid(QWidget* parent = nullptr);

    void setRenderers(const Renderers& renderers);
    int tileCount() const { return static_cast<int>(tiles_.size()); }
    int rowCount() const { return (tileCount() + 1) / 2; }
    // The tile's place in the grid.
    QRect tileRect(int index) const;
    int rebuilds() const { return rebuilds_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Renderers renderers_;
    std::vector<QWidget*> tiles_;
    int rebuilds_ = 0;
};

}  // namespace tandrell::calls
