// The yardsticks of the start-up ratio. Without arguments: the least a Qt Widgets program does to show a window.
// With --text: the least it does to show text, in a window of the main window's size: one word-wrapped label and
// one button, their texts set before the window shows, as qoca sets its captions. The fonts, the font database
// and the first glyphs that text costs are then paid by the yardstick too.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        window.setFixedSize(557, 395);
        auto* label = new QLabel(&window);
        label->setGeometry(34, 62, 511, 44);
        label->setWordWrap(true);
        label->setText(QStringLiteral("Il Titolare si dichiara pienamente consapevole del fatto che il rinnovo di "
                                      "quanto richiesto è posto in essere alle condizioni e nei termini previsti "
                                      "nelle Condizioni generali di contratto, presenti sul sito all'indirizzo :"));
        auto* button = new QPushButton(&window);
        button->setGeometry(470, 340, 75, 25);
        button->setText(QStringLiteral("Chiudi"));
    }
    window.show();
    return QApplication::exec();
}
