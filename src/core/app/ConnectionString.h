#pragma once

#include <QMap>
#include <QString>

// Connection texts: "Name=Value" pairs separated by ';', as in OLE DB. A value that holds
// ';' or '"', or that starts or ends with a blank, is written between double quotes with
// every inner '"' doubled.

// The text with which an existing database file is opened:
// "Provider=SQLCipher;Data Source=<path>;Persist Security Info=False;Database Password=<password>".
QString MakeOpenConnectionString(const QString& path, const QString& password);

// The text with which a new database file is created:
// "Provider=SQLCipher;Data Source=<path>;Database Password=<password>".
QString MakeCreateConnectionString(const QString& path, const QString& password);

// One value in its written form (quoted when needed).
QString QuoteConnectionStringValue(const QString& value);

// Splits a connection text into its pairs. Keys are the names trimmed and upper-cased
// ("DATA SOURCE"); values are unquoted. Empty parts are skipped; a part without '=' gives
// an empty value; a later pair with the same name wins.
QMap<QString, QString> ParseConnectionString(const QString& text);

// The value of the named pair (name compared without regard to case), empty when absent.
QString ConnectionStringValue(const QString& text, const QString& name);
