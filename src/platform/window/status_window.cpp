#include "platform/internal/window_module.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace {

// Geometry of the form and its controls, in pixels at 96 dpi.
constexpr QSize kClientSize{303, 135};
constexpr QRect kTitleRect{16, 8, 265, 33};
constexpr QRect kStatusRect{16, 92, 269, 25};
constexpr QRect kCancelRect{104, 48, 97, 25};

const QString kCaption = QStringLiteral("Ondrel Devodiv card");
const QString kTitleText = QStringLiteral("DeVodiv Card System");
const QString kCancelCaption = QStringLiteral("ｷｬﾝｾﾙ");

constexpr qreal kStatusPoints = 12;
constexpr qreal kStatusPointStep = 0.5;
constexpr qreal kSmallestStatusPoints = 6;

// The Japanese fonts of the original form first, then fonts that carry the same glyphs on
// machines without them.
QFont japaneseFont(const QString& family, const QString& alias, bool serif, qreal points) {
    QFont font;
    font.setFamilies(
        {family, alias,
         serif ? QStringLiteral("Noto Serif CJK JP") : QStringLiteral("Noto Sans CJK JP"),
         QStringLiteral("Noto Sans CJK JP")});
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// The status font at the largest size, from its own 12 pt down, that shows `text` whole in
// `width`. The fonts a machine without the form's proportional one falls back to are wider,
// and a line cut at both ends (the port failure lost its first and last characters) tells the
// clerk nothing.
QFont fittingStatusFont(QFont font, const QString& text, int width) {
    qreal points = kStatusPoints;
    font.setPointSizeF(points);
    while (points > kSmallestStatusPoints && QFontMetricsF(font).horizontalAdvance(text) > width) {
        points -= kStatusPointStep;
        font.setPointSizeF(points);
    }
    return font;
}

class MainForm : public QWidget, public StatusView {
public:
    MainForm()
        : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::MSWindowsFixedSizeDialogHint),
          messege(kTitleText, this), MsgDisp(this), can_bottun(kCancelCaption, this),
          picturePath_(qEnvironmentVariable("DEVODIV_WINDOW_PNG")) {
        setWindowTitle(kCaption);
        messege.setObjectName(QStringLiteral("messege"));
        MsgDisp.setObjectName(QStringLiteral("MsgDisp"));
        can_bottun.setObjectName(QStringLiteral("can_bottun"));
        setFixedSize(kClientSize);

        messege.setGeometry(kTitleRect);
        messege.setAlignment(Qt::AlignCenter);
        QFont titleFont =
            japaneseFont(QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("MS PMincho"), true, 18);
        titleFont.setItalic(true);
        messege.setFont(titleFont);
        QPalette titlePalette = messege.palette();
        titlePalette.setColor(QPalette::WindowText, QColor(255, 255, 128));
        messege.setPalette(titlePalette);

        MsgDisp.setGeometry(kStatusRect);
        MsgDisp.setAlignment(Qt::AlignCenter);
        MsgDisp.setFont(statusFont_);

        can_bottun.setGeometry(kCancelRect);
        connect(&can_bottun, &QPushButton::clicked, this, [this] {
            if (onCancel)
                onCancel();
        });
    }

    void show() override {
        if (!isVisible()) {
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - rect().center());
            QWidget::show();
        }
        raise();
        activateWindow();
        leavePicture();
    }
    void setStatus(const QString& text) override {
        MsgDisp.setFont(fittingStatusFont(statusFont_, text, MsgDisp.contentsRect().width()));
        MsgDisp.setText(text);
        leavePicture();
    }
    QString status() const override { return MsgDisp.text(); }
    void messageBox(const QString& text, const QString& title, BoxIcon icon,
                    BoxModality modality) override {
        QMessageBox box(icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                        text, QMessageBox::Ok, isVisible() ? this : nullptr);
        if (modality == BoxModality::System)
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
    }
    void setCancelVisible(bool visible) override {
        can_bottun.setVisible(visible);
        leavePicture();
    }
    bool cancelVisible() const override { return !can_bottun.isHidden(); }
    void unload() override {
        unloaded_ = true;
        close();
    }
    bool unloaded() const override { return unloaded_; }

protected:
    // The form has no close button, yet the window manager still offers a close (Alt+F4, its
    // menu, the task list). Taking it would hide the window with the job still running: no
    // cancel button left and the front system waiting for the end. Only the job's unload closes.
    void closeEvent(QCloseEvent* event) override {
        if (unloaded_)
            event->accept();
        else
            event->ignore();
    }

private:
    void leavePicture() {
        if (!picturePath_.isEmpty() && isVisible())
            grab().save(picturePath_, "PNG");
    }

    QLabel messege;
    // The status line: empty until a job says what the device is doing, so that a window
    // without a job shows the clerk no placeholder text.
    QLabel MsgDisp;
    QPushButton can_bottun;
    const QFont statusFont_ = japaneseFont(QStringLiteral("ＭＳ Ｐゴシック"),
                                           QStringLiteral("MS PGothic"), false, kStatusPoints);
    QString picturePath_;
    bool unloaded_ = false;
};

// The display the fallback stood in for, as the caller named it.
QString displayNamed() {
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString x11 = qEnvironmentVariable("DISPLAY");
    QStringList named;
    if (!wayland.isEmpty())
        named << QStringLiteral("WAYLAND_DISPLAY=") + wayland;
    if (!x11.isEmpty())
        named << QStringLiteral("DISPLAY=") + x11;
    return named.join(QStringLiteral(" nor "));
}

} // namespace

extern "C" Q_DECL_EXPORT void devodivStartWindow(int* argc, char** argv,
                                                 ViewedApplication* started) {
    started->app = std::make_unique<QApplication>(*argc, argv);
    if (QGuiApplication::platformName() == QLatin1String(kFallbackPlatform) &&
        qEnvironmentVariable("QT_QPA_PLATFORM").endsWith(u';' + QLatin1String(kFallbackPlatform))) {
        started->failure = QStringLiteral("no display for the window: %1 does not answer "
                                          "(DEVODIV_HEADLESS=1 runs without it)")
                               .arg(displayNamed());
        started->app.reset();
        return;
    }
    started->view = std::make_unique<MainForm>();
}
