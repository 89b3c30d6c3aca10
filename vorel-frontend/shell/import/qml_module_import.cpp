// Linked as an object file into every program that shows the window, so that the statically
// built "Vorel" QML module registers itself before the first engine loads it.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VorelPlugin)
