#include "platform/ui/cached_drop_shadow.h"

#include <QtGui/QImage>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace platform::ui {
namespace {

const QString kShadowedCardStyle =
    QStringLiteral("#Card { background: #ffffff; border-radius: 20px; border: 1px solid %1; }");

// A rounded card with a field and a label on a plain page, shadowed by `shadow`.
struct ShadowedPage {
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
    QFrame* card = nullptr;
    QGraphicsDropShadowEffect* shadow = nullptr;

    explicit ShadowedPage(const std::function<QGraphicsDropShadowEffect*(QWidget*)>& makeShadow) {
        page->resize(520, 420);
        page->setStyleSheet(QStringLiteral("background: #eef1f6;"));
        card = new QFrame(page.get());
        card->setObjectName(QStringLiteral("Card"));
        card->setStyleSheet(kShadowedCardStyle.arg(QStringLiteral("rgba(0,0,0,40)")));
        card->setGeometry(60, 50, 360, 260);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(32, 32, 32, 32);
        column->addWidget(new QLabel(QStringLiteral("Sign in to continue"), card));
        column->addWidget(new QLineEdit(QStringLiteral("someone@example.com"), card));
        shadow = makeShadow(card);
        shadow->setBlurRadius(30);
        shadow->setOffset(0, 8);
        shadow->setColor(QColor(0, 0, 0, 30));
    }
};

QGraphicsDropShadowEffect* qtsShadow(QWidget* card) {
    auto* shadow = new QGraphicsDropShadowEffect(card);
    card->setGraphicsEffect(shadow);
    return shadow;
}

QGraphicsDropShadowEffect* keptShadow(QWidget* card) {
    return new CachedDropShadow(card);
}

// Pixels that differ between two pictures of the same size.
int pixelsApart(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

// The kept shadow paints what Qt's drop shadow paints, on the first paint, on paints from the kept image,
// and after each change that moves or recolours the outline or the shadow.
TEST(CachedDropShadowTest, PaintsTheSamePixelsAsQtsDropShadowThroughChanges) {
    struct Step {
        const char* what;
        std::function<void(ShadowedPage&)> change;
    };
    const Step steps[] = {
        {"first paint",
         [](ShadowedPage&) {
         }},
        {"painted again",
         [](ShadowedPage&) {
         }},
        {"a field's text changed",
         [](ShadowedPage& page) {
             page.card->findChild<QLineEdit*>()->setText("x");
         }},
        {"the card resized",
         [](ShadowedPage& page) {
             page.card->resize(300, 320);
         }},
        {"the border's alpha changed",
         [](ShadowedPage& page) {
             page.card->setStyleSheet(kShadowedCardStyle.arg(QStringLiteral("rgba(0,0,0,200)")));
         }},
        {"the card moved",
         [](ShadowedPage& page) {
             page.card->move(90, 20);
         }},
        {"the shadow recoloured",
         [](ShadowedPage& page) {
             page.shadow->setColor(QColor(20, 40, 200, 120));
         }},
        {"the shadow moved and widened",
         [](ShadowedPage& page) {
             page.shadow->setOffset(6, -4);
             page.shadow->setBlurRadius(12);
         }},
    };
    ShadowedPage stock(qtsShadow);
    ShadowedPage cached(keptShadow);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(stock);
        step.change(cached);
        const QImage expected = stock.page->grab().toImage();
        const QImage painted = cached.page->grab().toImage();
        ASSERT_EQ(painted.size(), expected.size());
        EXPECT_EQ(pixelsApart(painted, expected), 0);
    }
    // The shadow is there at all: below the card, the page is darker than far from it.
    const QImage painted = cached.page->grab().toImage();
    EXPECT_NE(painted.pixel(5, 5),
              painted.pixel(cached.card->x() + 100, cached.card->geometry().bottom() + 2));
}

}  // namespace
}  // namespace platform::ui
