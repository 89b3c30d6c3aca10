#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace vorel::frontend::detail {

// The detail page's rules that the controller shares, offered to the markup as the singleton
// `DetailRules`, so that the page and the controller apply one and the same rule.
class DetailRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit DetailRules(QObject* parent = nullptr) : QObject(parent) {}

    // action_target over the page record as the markup holds it (flatpakId, flatpakInstalled,
    // nativeId, ...): an object { id, installed }.
    Q_INVOKABLE QVariantMap actionTarget(const QVariantMap& detail,
                                         const QString& preferredProvider) const;
};

}  // namespace vorel::frontend::detail
