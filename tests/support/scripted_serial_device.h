// A serial device that follows a script: each time the program has sent the next
// expected request, the device sends that request's reply.
#pragma once

#include "simulated_serial_device.h"

#include <mutex>

class scripted_serial_device : public simulated_serial_device {
public:
    struct exchange {
        std::string request;
        std::string reply;
    };

    explicit scripted_serial_device(std::vector<exchange> script);
    ~scripted_serial_device() override;

    // Every byte the program sent so far.
    std::string received() const;
    // True once every request of the script has come and been answered.
    bool finished() const;

protected:
    void receive(const std::vector<std::uint8_t>& bytes) override;

private:
    mutable std::mutex lock;
    std::vector<exchange> script;
    std::size_t next = 0;
    std::string inbox;
    std::string everything;
};
