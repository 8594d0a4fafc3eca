/*
 * Makes one GetOrdemProd call over a connection opened for it alone and returns the answer
 * unchanged, errors included; the arguments go by position as branch, order, sub-order and
 * operator.
 */
#include "host/order_list.h"

#include "kit/net/socket_connection.h"

namespace host {

kit::ServerResult FetchOrders(const QString& server_host, int server_port, const QString& branch,
                              const QString& order, const QString& sub_order, const QString& operator_code) {
  kit::SocketConnection net("ZUL47300.rdmRetMan");
  net.Host = server_host.toStdString();
  net.Port = static_cast<std::uint16_t>(server_port);
  kit::ServerResult r = net.AppServer("GetOrdemProd", kit::Variant::Array{branch.toStdString(), order.toStdString(),
                                                                          sub_order.toStdString(),
                                                                          operator_code.toStdString()});
  // The answer is already held in r, so closing comes before the return.
  net.Close();
  return r;
}

}  // namespace host
