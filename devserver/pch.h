#pragma once
// Stable headers only, as for the client's own precompiled header.
#include <QtCore>
#include <QtNetwork>
#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <algorithm>
#include <memory>
#include <optional>
