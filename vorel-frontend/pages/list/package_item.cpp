#include "vorel-frontend/pages/list/package_item.h"

namespace vorel::frontend {

PackageItem to_package_item(const vorel::Package& package) {
    PackageItem item;
    item.description = QString::fromStdString(package.description);
    item.id = QString::fromStdString(package.id);
    item.installed = package.installed;
    item.name = QString::fromStdString(package.name);
    item.version = QString::fromStdString(package.version);
    return item;
}

}  // namespace vorel::frontend
