#include "core/robot/ev3_connector.h"

namespace vemora::ev3 {

Ev3Connector bluetooth_connector(std::chrono::milliseconds connect_timeout,
                                 std::chrono::milliseconds write_timeout,
                                 std::shared_ptr<const Cancellation> cancellation) {
  return [connect_timeout, write_timeout, cancellation](const Ev3Address& address) {
    return std::unique_ptr<Ev3Transport>(std::make_unique<RfcommTransport>(
        address, connect_timeout, write_timeout, cancellation.get()));
  };
}

}  // namespace vemora::ev3
