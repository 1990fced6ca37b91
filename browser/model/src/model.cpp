// placeholder until the model classes land
