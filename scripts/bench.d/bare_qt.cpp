// The yardstick for start-up: a bare Qt program that opens an SQLite file, runs one query
// and ends at once, without tearing Qt down (its end stands for the program's first byte).
// Built twice: headless with Qt Core and SQL alone, and with WITH_WINDOW, where it shows a
// label first.
//   bare_qt FILE

#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdlib>

#ifdef WITH_WINDOW
#include <QApplication>
#include <QLabel>
#else
#include <QCoreApplication>
#endif

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    int qtArgc = 1;
#ifdef WITH_WINDOW
    QApplication app(qtArgc, argv);
    QLabel label(QStringLiteral("カードを入れてください"));
    label.show();
#else
    QCoreApplication app(qtArgc, argv);
#endif
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open())
        std::_Exit(1);
    QSqlQuery query(db);
    const bool found =
        query.exec(QStringLiteral("SELECT com_port FROM devodiv_kanri_TBL")) && query.next();
    std::_Exit(found ? 0 : 1);
}
