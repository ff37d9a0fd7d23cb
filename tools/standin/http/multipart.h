#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace standin {

struct FormPart {
    QString name;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};

// Splits a multipart/form-data body; nullopt when the content type has no
// boundary or the body does not follow it.
std::optional<QList<FormPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body);

} // namespace standin
