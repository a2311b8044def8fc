// A Qt plugin that drives the real skalmo_prj from inside, where no tool can send keys and
// clicks from outside: on a headless Wayland compositor. Qt loads it into the program with
// QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=skalmodriver; the program itself is unchanged.
// Once the form is shown it types SKALMO_DRIVE_TEXT and clicks "bináris" through the window's
// input path (QTest's window functions, as the platform plugin delivers input), writes the
// platform's name and the output box's text to $SKALMO_DRIVE_DIR/result, waits for
// $SKALMO_DRIVE_DIR/shot (the screenshot taken), and clicks "Kilepes" on the menu bar.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

class Driver final : public QObject {
public:
    Driver()
        : dir_(qEnvironmentVariable("SKALMO_DRIVE_DIR")),
          text_(qEnvironmentVariable("SKALMO_DRIVE_TEXT")) {
        connect(&tick_, &QTimer::timeout, this, &Driver::Step);
        tick_.start(100);
    }

private:
    QWidget* Form() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QLatin1String("Form1") && w->isVisible() && w->windowHandle() &&
                w->windowHandle()->isExposed())
                return w;
        return nullptr;
    }

    // A left click at the middle of `rect`, in `from`'s coordinates, through the window.
    static void Click(QWidget* form, QWidget* from, QRect rect) {
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                          from->mapTo(form, rect.center()));
    }

    void Fail(const char* why) {
        std::fprintf(stderr, "skalmodriver: %s\n", why);
        tick_.stop();
        QCoreApplication::exit(3);
    }

    void Step() {
        if (++ticks_ > 300)
            return Fail("the steps did not finish in 30 seconds");
        QWidget* form = Form();
        if (!form)
            return;
        if (!typed_) {
            auto* input = form->findChild<QPlainTextEdit*>(QStringLiteral("InputMemo"));
            auto* binary = form->findChild<QPushButton*>(QStringLiteral("BinaryButton"));
            auto* output = form->findChild<QPlainTextEdit*>(QStringLiteral("OutputMemo"));
            if (!input || !binary || !output)
                return Fail("the form has no InputMemo, BinaryButton or OutputMemo");
            // A compositor gives a new window the keyboard through its seat, and the input
            // box has the focus then; a headless weston has no seat, so the window is made
            // active here as that would.
            QApplication::setActiveWindow(form);
            for (const QChar c : text_)
                QTest::keyClick(form->windowHandle(), c.toLatin1());
            Click(form, binary, binary->rect());
            QFile result(dir_ + QStringLiteral("/result"));
            if (!result.open(QIODevice::WriteOnly))
                return Fail("cannot write the result file");
            result.write(QGuiApplication::platformName().toUtf8() + '\n' +
                         input->toPlainText().toUtf8() + '\n' + output->toPlainText().toUtf8() +
                         '\n');
            typed_ = true;
            return;
        }
        if (!QFile::exists(dir_ + QStringLiteral("/shot")))
            return;
        tick_.stop();
        auto* bar = form->findChild<QMenuBar*>();
        for (QAction* action : bar ? bar->actions() : QList<QAction*>())
            if (action->text() == QLatin1String("Kilepes"))
                return Click(form, bar, bar->actionGeometry(action));
        Fail("no \"Kilepes\" on the menu bar");
    }

    QString dir_, text_;
    QTimer tick_;
    int ticks_ = 0;
    bool typed_ = false;
};

class DriverPlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "wayland_driver.json")
public:
    QObject* create(const QString& key, const QString&) override {
        return key == QLatin1String("skalmodriver") ? new Driver : nullptr;
    }
};

} // namespace

#include "wayland_driver.moc"
