#include "platform/internal/window_module.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <thread>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <dlfcn.h>
#endif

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

// The Japanese fonts of the original form first. A machine without them draws the whole form
// in one face that carries the same glyphs: every further CJK face costs its opening and
// megabytes of tables, on the first paint, while the device's first answer is on its way.
QFont japaneseFont(const QString& family, const QString& alias, qreal points) {
    QFont font;
    font.setFamilies({family, alias, QStringLiteral("Noto Sans CJK JP")});
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

QFont gothicFont(qreal points) {
    return japaneseFont(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), points);
}

// The largest size, from the status line's own 12 pt down, that shows `text` whole in `width`.
// The fonts a machine without the form's proportional one falls back to are wider, and a line
// cut at both ends (the port failure lost its first and last characters) tells the clerk
// nothing.
qreal fittingStatusPoints(QFont font, const QString& text, int width) {
    qreal points = kStatusPoints;
    font.setPointSizeF(points);
    while (points > kSmallestStatusPoints && QFontMetricsF(font).horizontalAdvance(text) > width) {
        points -= kStatusPointStep;
        font.setPointSizeF(points);
    }
    return points;
}

// The status line, fitted to its text when it is painted. A job sets the text just before it
// sends the command the text tells of: measuring it there would set up the machine's fonts
// (tens of milliseconds) before the first frame goes out. Painting comes on the event loop's
// next turn, while the frame is on the line.
class StatusLine : public QLabel {
public:
    explicit StatusLine(QWidget* parent) : QLabel(parent) { setFont(gothicFont(kStatusPoints)); }

protected:
    void paintEvent(QPaintEvent* event) override {
        // A job shows the same few texts again and again: each is measured once.
        auto fitted = fittedPoints_.constFind(text());
        if (fitted == fittedPoints_.cend())
            fitted = fittedPoints_.insert(
                text(), fittingStatusPoints(font(), text(), contentsRect().width()));
        // A new size asks for one more paint, which finds the size fitted.
        if (font().pointSizeF() != *fitted) {
            QFont sized = font();
            sized.setPointSizeF(*fitted);
            setFont(sized);
        }
        QLabel::paintEvent(event);
    }

private:
    QHash<QString, qreal> fittedPoints_;
};

// Fontconfig reads its configuration (dozens of files) and its caches the first time any font
// is asked for: work for a helper thread, from before the application is made until the
// window's first paint, while the job opens its store and its port. Joined before the form
// draws anything, so that Qt finds the set-up done rather than making a second one beside it,
// and at the form's end; a run that ends before either leaves at once (std::_Exit), and the
// thread ends with the process.
class FontSetUp {
public:
    FontSetUp() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
        // Only the library Qt's font database already brought in: never one of its own.
        if (void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD))
            if (const auto init = reinterpret_cast<int (*)()>(dlsym(library, "FcInit")))
                thread_ = std::thread(init);
#endif
    }
    ~FontSetUp() {
        awaitDone();
    }
    FontSetUp(const FontSetUp&) = delete;
    FontSetUp& operator=(const FontSetUp&) = delete;

    void awaitDone() {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

class MainForm : public QWidget, public StatusView {
public:
    explicit MainForm(std::unique_ptr<FontSetUp> fontSetUp)
        : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::MSWindowsFixedSizeDialogHint),
          messege(kTitleText, this), MsgDisp(this), can_bottun(kCancelCaption, this),
          fontSetUp_(std::move(fontSetUp)),
          picturePath_(qEnvironmentVariable("DEVODIV_WINDOW_PNG")) {
        setWindowTitle(kCaption);
        messege.setObjectName(QStringLiteral("messege"));
        MsgDisp.setObjectName(QStringLiteral("MsgDisp"));
        can_bottun.setObjectName(QStringLiteral("can_bottun"));
        setFixedSize(kClientSize);

        messege.setGeometry(kTitleRect);
        messege.setAlignment(Qt::AlignCenter);
        QFont titleFont =
            japaneseFont(QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("MS PMincho"), 18);
        titleFont.setItalic(true);
        messege.setFont(titleFont);
        QPalette titlePalette = messege.palette();
        titlePalette.setColor(QPalette::WindowText, QColor(255, 255, 128));
        messege.setPalette(titlePalette);

        MsgDisp.setGeometry(kStatusRect);
        MsgDisp.setAlignment(Qt::AlignCenter);

        can_bottun.setGeometry(kCancelRect);
        can_bottun.setFont(gothicFont(can_bottun.font().pointSizeF()));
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
        MsgDisp.setText(text);
        leavePicture();
    }
    QString status() const override { return MsgDisp.text(); }
    void messageBox(const QString& text, const QString& title, BoxIcon icon,
                    BoxModality modality) override {
        fontSetUp_->awaitDone();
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
    // Qt's font database is first asked for when the form is painted (before its controls, in
    // a picture too) or a message box shows: the set-up is over by then.
    void paintEvent(QPaintEvent* event) override {
        fontSetUp_->awaitDone();
        QWidget::paintEvent(event);
    }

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
    StatusLine MsgDisp;
    QPushButton can_bottun;
    std::unique_ptr<FontSetUp> fontSetUp_;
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
    auto fontSetUp = std::make_unique<FontSetUp>();
    started->app = std::make_unique<QApplication>(*argc, argv);
    if (QGuiApplication::platformName() == QLatin1String(kFallbackPlatform) &&
        qEnvironmentVariable("QT_QPA_PLATFORM").endsWith(u';' + QLatin1String(kFallbackPlatform))) {
        started->failure = QStringLiteral("no display for the window: %1 does not answer "
                                          "(DEVODIV_HEADLESS=1 runs without it)")
                               .arg(displayNamed());
        started->app.reset();
        return;
    }
    started->view = std::make_unique<MainForm>(std::move(fontSetUp));
}
