#include "lab/LabDemo.h"
#include "lab/StoreBench.h"

#include <QCoreApplication>
#include <QTextStream>

// nightfold-lab (make lab-demo): one evening of a lab of three simulated
// machines sharing one daily limit through a private PostgreSQL; with
// "bench [SECONDS]", how many machine-passes a second that server takes.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("bench"))
        return StoreBench::run(out, err, arguments.value(1, QStringLiteral("5")).toInt());
    return LabDemo::run(out, err);
}
