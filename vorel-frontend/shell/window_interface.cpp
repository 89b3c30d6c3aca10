#include "vorel-frontend/shell/window_interface.h"

namespace vorel::frontend {

WindowInterface::WindowInterface(QObject* parent)
    : WindowState(parent),
      home_(new HomePage(this)),
      list_(new ListPage(this)),
      detail_(new DetailPage(this)),
      downloads_(new DownloadsPage(this)),
      install_file_(new InstallFilePage(this)),
      install_reference_(new InstallReferencePage(this)),
      settings_(new SettingsPage(this)) {}

}  // namespace vorel::frontend
