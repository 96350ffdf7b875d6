#pragma once
// Stable headers only: anything of our own here would rebuild everything on each change.
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtNetwork>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <algorithm>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
