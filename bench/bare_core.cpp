// A bare QCoreApplication in its event loop: the floor for the headless program's memory.
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return app.exec();
}
