// velunor: the windowed program.
#include "gui/app/TApplicationStartup.h"
#include "gui/support/TVelunorApplication.h"

int main(int argc, char** argv) {
    TVelunorApplication app(argc, argv);
    TStartupOptions options;
    const QStringList args = app.arguments().mid(1);
    // Only the first argument after the program name is used; without one databaseFile keeps its
    // default.
    if (!args.isEmpty())
        options.databaseFile = args.first();
    return RunVelunor(options);
}
