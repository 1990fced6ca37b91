// owl picture classes
