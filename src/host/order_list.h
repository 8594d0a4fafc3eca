#pragma once
// The host asks the application server for production orders the same way
// the withdrawal screen does (GetOrdemProd on "ZUL47300.rdmRetMan"), so the
// order it fixes for the screen is one the server knows.
//
// Opens one connection per call with the process credentials; GUI thread.

#include <QString>

#include "kit/net/server_result.h"

namespace host {

// branch, order and sub-order as typed; empty order and sub-order list the
// branch's open orders. The answer is a data packet or the server's error.
kit::ServerResult FetchOrders(const QString& server_host, int server_port, const QString& branch,
                              const QString& order, const QString& sub_order, const QString& operator_code);

}  // namespace host
