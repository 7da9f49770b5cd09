"""Stand-in host module Wheelsim (placeholder)."""
