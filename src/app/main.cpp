#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rezuror"));
    QApplication::setQuitOnLastWindowClosed(false);

    QSystemTrayIcon tray(QIcon::fromTheme(QStringLiteral("audio-input-microphone")));
    QMenu menu;
    menu.addAction(QStringLiteral("Quit Rezuror"), &application, &QApplication::quit);
    tray.setContextMenu(&menu);
    tray.setToolTip(QStringLiteral("Rezuror"));
    tray.show();
    return QApplication::exec();
}
