#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QProperty>
#include <QString>

namespace vorel::frontend {

// The settings (`ui.settings`), linked both ways with the settings page: an edit on the page is
// at once a change here, before any Save. The detail page reads the preferred provider too.
class SettingsPage : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // "Flatpak", "Native", "Lutris" or "AppImage".
    Q_PROPERTY(QString preferredProvider READ preferredProvider WRITE setPreferredProvider NOTIFY
                   preferredProviderChanged)
    Q_PROPERTY(bool ignoreNativePreference READ ignoreNativePreference WRITE
                   setIgnoreNativePreference NOTIFY ignoreNativePreferenceChanged)

signals:
    void saveRequested(const QString& providerName, bool ignoreNativePreference);
    void preferredProviderChanged();
    void ignoreNativePreferenceChanged();

public:
    explicit SettingsPage(QObject* parent = nullptr) : QObject(parent) {}

    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(SettingsPage, QString, preferred_provider,
                                         QStringLiteral("Flatpak"),
                                         &SettingsPage::preferredProviderChanged)
    Q_OBJECT_BINDABLE_PROPERTY(SettingsPage, bool, ignore_native_preference,
                               &SettingsPage::ignoreNativePreferenceChanged)

    QString preferredProvider() const { return preferred_provider; }
    void setPreferredProvider(const QString& name) { preferred_provider = name; }
    bool ignoreNativePreference() const { return ignore_native_preference; }
    void setIgnoreNativePreference(bool ignore) { ignore_native_preference = ignore; }
};

}  // namespace vorel::frontend
