"""Stand-in host module Orvanta (placeholder)."""
