#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace vorel::frontend::page_id {
Q_NAMESPACE
QML_NAMED_ELEMENT(PageId)

// The page the window shows. Search, Installed and Updates are the modes of the one list page;
// None (and Updates, which the shell never sets) leave the page area empty.
enum class Value {
    None,
    Home,
    Search,
    Installed,
    Updates,
    Detail,
    Downloads,
    InstallFile,
    InstallReference,
    Settings,
};
Q_ENUM_NS(Value)

}  // namespace vorel::frontend::page_id

namespace vorel::frontend {
using PageId = page_id::Value;
}  // namespace vorel::frontend
