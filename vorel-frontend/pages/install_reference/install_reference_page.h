#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QProperty>
#include <QString>

namespace vorel::frontend {

// The page that confirms a Flatpak reference given on the command line (`ui.installReference`).
class InstallReferencePage : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString name MEMBER name NOTIFY nameChanged)
    Q_PROPERTY(QString title MEMBER title NOTIFY titleChanged)
    Q_PROPERTY(QString url MEMBER url NOTIFY urlChanged)
    Q_PROPERTY(bool unsignedRepository MEMBER unsigned_repository NOTIFY unsignedRepositoryChanged)
    Q_PROPERTY(QString error MEMBER error NOTIFY errorChanged)

signals:
    void confirmed();
    void cancelled();
    void nameChanged();
    void titleChanged();
    void urlChanged();
    void unsignedRepositoryChanged();
    void errorChanged();

public:
    explicit InstallReferencePage(QObject* parent = nullptr) : QObject(parent) {}

    // The reference's "Name=" value.
    Q_OBJECT_BINDABLE_PROPERTY(InstallReferencePage, QString, name,
                               &InstallReferencePage::nameChanged)
    // The title shown; also the transaction's display name once confirmed.
    Q_OBJECT_BINDABLE_PROPERTY(InstallReferencePage, QString, title,
                               &InstallReferencePage::titleChanged)
    // The reference's "Url=" value.
    Q_OBJECT_BINDABLE_PROPERTY(InstallReferencePage, QString, url,
                               &InstallReferencePage::urlChanged)
    // The reference brings its repository without a key: nothing checks its signatures.
    Q_OBJECT_BINDABLE_PROPERTY(InstallReferencePage, bool, unsigned_repository,
                               &InstallReferencePage::unsignedRepositoryChanged)
    // Why the reference could not be read (its download failed or did not end in time); empty
    // when it was.
    Q_OBJECT_BINDABLE_PROPERTY(InstallReferencePage, QString, error,
                               &InstallReferencePage::errorChanged)
};

}  // namespace vorel::frontend
