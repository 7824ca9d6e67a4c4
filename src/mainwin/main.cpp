// Program entry of plotdesk. The main frame is not built yet: the window says plainly
// what the program can do so far.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow frame;
    frame.setWindowTitle("plotdesk");
    auto *label = new QLabel(
        "plotdesk is under construction.\n\n"
        "Built so far: the table engine, the platform layers and the core services\n"
        "(settings, catalogue, dictionary, cover scales, message log, shared dialogs),\n"
        "tested on their own.\n"
        "The main window, menus and database commands do not exist yet.",
        &frame);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(24);
    frame.setCentralWidget(label);
    frame.resize(640, 240);
    frame.show();
    return app.exec();
}
