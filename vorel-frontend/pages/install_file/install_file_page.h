#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QProperty>
#include <QString>

namespace vorel::frontend {

// The page of a package file given on the command line (`ui.installFile`).
class InstallFilePage : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString fileName MEMBER file_name NOTIFY fileNameChanged)
    // The name ends in ".appimage" in any letter case.
    Q_PROPERTY(bool isAppimage MEMBER is_appimage NOTIFY isAppimageChanged)
    // A catalogue application can be installed from Flathub instead of the file.
    Q_PROPERTY(bool hasAlternative MEMBER has_alternative NOTIFY hasAlternativeChanged)
    Q_PROPERTY(
        bool alternativeSearched MEMBER alternative_searched NOTIFY alternativeSearchedChanged)
    Q_PROPERTY(QString alternativeName MEMBER alternative_name NOTIFY alternativeNameChanged)

signals:
    void appimageRequested();
    void distroboxRequested();
    // The offer of the catalogue alternative.
    void flatpakRequested();
    void cancelled();
    void fileNameChanged();
    void isAppimageChanged();
    void hasAlternativeChanged();
    void alternativeSearchedChanged();
    void alternativeNameChanged();

public:
    explicit InstallFilePage(QObject* parent = nullptr) : QObject(parent) {}

    Q_OBJECT_BINDABLE_PROPERTY(InstallFilePage, QString, file_name,
                               &InstallFilePage::fileNameChanged)
    Q_OBJECT_BINDABLE_PROPERTY(InstallFilePage, bool, is_appimage,
                               &InstallFilePage::isAppimageChanged)
    Q_OBJECT_BINDABLE_PROPERTY(InstallFilePage, bool, has_alternative,
                               &InstallFilePage::hasAlternativeChanged)
    Q_OBJECT_BINDABLE_PROPERTY(InstallFilePage, bool, alternative_searched,
                               &InstallFilePage::alternativeSearchedChanged)
    Q_OBJECT_BINDABLE_PROPERTY(InstallFilePage, QString, alternative_name,
                               &InstallFilePage::alternativeNameChanged)

    // Kept for the controller and shown nowhere: the file's path exactly as the command line
    // gave it, and the package id of the alternative, opened when the user takes the offer.
    QString path;
    QString alternative_id;
};

}  // namespace vorel::frontend
