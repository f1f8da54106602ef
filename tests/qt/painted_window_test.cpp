// What the window paints, read from a grab of it: colours, font sizes and
// texts as the operator sees them, not as properties that Qt may not paint.
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "qt/qt_message_boxes.h"
#include "tests/qt/window_fixture.h"

namespace kalvane {

namespace {

const std::string kWarning = "!!! NENÍ DESCRIPTION !!!";

// The pixels of `area` in a grab of `window` that are text, not background.
struct Ink {
    int red = 0;        // clearly red pixels
    int dark = 0;       // pixels much darker than the background
    int darkest = 255;  // lowest grey level of any pixel
    QRect bounds;       // the smallest rectangle holding the red and dark pixels
};

Ink InkIn(const QImage& image, const QRect& area) {
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const bool red = pixel.red() > 180 && pixel.green() < 90 && pixel.blue() < 90;
            const bool dark = qGray(pixel.rgb()) < 128;
            ink.red += red ? 1 : 0;
            ink.dark += dark ? 1 : 0;
            ink.darkest = std::min(ink.darkest, qGray(pixel.rgb()));
            if (red || dark) ink.bounds |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

QImage Painted(QtMainForm& window) {
    window.show();
    QApplication::processEvents();
    return window.grab().toImage();
}

// The label's rectangle in the window's coordinates.
QRect AreaOf(const QWidget* window, const QLabel* label) {
    return QRect(label->mapTo(window, QPoint(0, 0)), label->size());
}

}  // namespace

using PaintedWindowTest = WindowTest;

TEST_F(PaintedWindowTest, MissingDescriptionIsPaintedRedAndLargerAndADescriptionIsNot) {
    // The same letters as description (8 points) and as warning (12 points).
    struct Case {
        const char* description;
        bool warning;
    };
    const Case cases[] = {{"", true}, {"   ", true}, {"!!! NENÍ DESCRIPTION !!!", false}, {"Widget", false}};
    QRect warningInk;
    QRect descriptionInk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        WriteSettings("[Serial]\nSN=J2000001\n[USB]\nDescription=" + std::string(c.description) + "\n");
        QtMainForm& window = Start();
        const QImage image = Painted(window);
        const QRect label3 = AreaOf(&window, window.Controls().Label3);
        const Ink inLabel3 = InkIn(image, label3);
        const Ink inWindow = InkIn(image, image.rect());
        if (c.warning) {
            EXPECT_GT(inLabel3.red, 40);
            EXPECT_EQ(inWindow.red, inLabel3.red) << "red outside Label3";
            warningInk = inLabel3.bounds;
        } else {
            EXPECT_EQ(inWindow.red, 0);
            EXPECT_GT(inLabel3.dark, 40);
            if (std::string(c.description) == kWarning) descriptionInk = inLabel3.bounds;
        }
        form.reset();
    }
    // 12 points against 8: the same letters half as wide and tall again.
    EXPECT_GT(warningInk.width() * 100, descriptionInk.width() * 125) << warningInk.width();
    EXPECT_GT(warningInk.height() * 10, descriptionInk.height() * 13) << warningInk.height();
}

TEST_F(PaintedWindowTest, DisabledSerialLabelIsPaintedGrey) {
    int darkest[2] = {};
    for (const bool disabled : {false, true}) {
        WriteSettings(std::string("[Serial]\nSN=J2000001\n[USB]\nDescription=x\nSpecialOptions=") +
                      (disabled ? "NOSERIALNUMBER" : "") + "\n");
        QtMainForm& window = Start();
        darkest[disabled] = InkIn(Painted(window), AreaOf(&window, window.Controls().Label1)).darkest;
        form.reset();
    }
    EXPECT_LT(darkest[0], 60);
    EXPECT_GT(darkest[1], darkest[0] + 40);
}

TEST_F(PaintedWindowTest, MarkupInSettingsIsShownAsItStands) {
    // As rich text "<b>Widget</b>" would be painted as "Widget": as wide as
    // the plain word, not as wide as its tags and letters.
    int widths[2] = {};
    const char* descriptions[] = {"Widget", "<b>Widget</b>"};
    for (int i = 0; i < 2; ++i) {
        WriteSettings(std::string("[Serial]\nSN=J2<i>1</i>\n[USB]\nDescription=") + descriptions[i] + "\n");
        QtMainForm& window = Start();
        const QImage image = Painted(window);
        EXPECT_EQ(window.Controls().Label3->text().toStdString(), descriptions[i]);
        EXPECT_EQ(window.Controls().Label2->text().toStdString(), "Další sč: J2<i>1</i>");
        for (const QLabel* label : window.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        widths[i] = InkIn(image, AreaOf(&window, window.Controls().Label3)).bounds.width();
        form.reset();
    }
    EXPECT_GT(widths[1], widths[0] * 3 / 2);
}

TEST(QtMessageBoxes, ShowTheirTextAsPlainText) {
    // A serial read from a device and a log path are outside input.
    const std::vector<std::string> arguments = {"/tmp/<b>x</b>.log", "Sériové číslo \"<i>X9</i>\""};
    QString shownText;
    Qt::TextFormat shownFormat = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownFormat = box->textFormat();
        box->accept();
    });
    QtMessageBoxes boxes;
    boxes.Show(Notice::LogOpenFailed, arguments);
    EXPECT_EQ(shownFormat, Qt::PlainText);
    EXPECT_EQ(shownText.toStdString(),
              "Nelze otevřít logfile /tmp/<b>x</b>.log\nSériové číslo \"<i>X9</i>\"");
}

}  // namespace kalvane
