#pragma once
// The USB printers on this computer's bus, and the rule that picks a printer interface's
// endpoints. libusb is reached only from usb.cpp.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::app::usb {

struct UsbDeviceInfo {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::string description;
};

constexpr auto describe(records::Tag<UsbDeviceInfo>) {
  using namespace records;
  return record<UsbDeviceInfo>("UsbDeviceInfo", skip_unknown, field("vendorId", &UsbDeviceInfo::vendor_id),
                               field("productId", &UsbDeviceInfo::product_id),
                               field("description", &UsbDeviceInfo::description));
}

// An interface's alternate settings as a configuration descriptor lists them.
struct EndpointDescriptor {
  std::uint8_t address = 0;  // bit 7 set: IN
  bool bulk = false;
};
struct AltSetting {
  std::uint8_t interface_number = 0;
  std::uint8_t alternate = 0;
  std::uint8_t interface_class = 0;
  std::vector<EndpointDescriptor> endpoints;
};
struct Chosen {
  std::uint8_t interface_number = 0;
  std::uint8_t alternate = 0;
  std::uint8_t out_endpoint = 0;
  std::uint8_t in_endpoint = 0;
};

// The first setting, in descriptor order, with a bulk OUT and a bulk IN endpoint; within it the
// last of each. None when no setting has both.
std::optional<Chosen> choose_endpoints(const std::vector<AltSetting>& settings);

// "Maker Model", "Maker", "Model" or "USB Printer (1a2b:0c3d)".
std::string describe_printer(const std::string& manufacturer, const std::string& product, std::uint16_t vendor_id,
                             std::uint16_t product_id);

// Whether a device is a printer: class 7, or class 0 with an interface setting of class 7.
bool is_printer(std::uint8_t device_class, const std::vector<AltSetting>& settings);

std::expected<std::vector<UsbDeviceInfo>, std::string> list_usb_devices();

}  // namespace corvanto::app::usb
