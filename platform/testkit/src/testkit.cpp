// Test services of the layer.
